// Hands the clipboard to the desktop's clipboard manager before the program
// ends (the freedesktop CLIPBOARD_MANAGER / SAVE_TARGETS convention): the
// link dialog tells the user to paste an address once the program is gone.
#include "clipboard-handoff.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <vector>

// The window the toolkit owns selections with: FLTK 1.3 exports it, but
// declares it only for its own sources.
extern Window fl_message_window;

namespace {

// The toolkit keeps its own copy but does not let it be read; the manager
// asks with MULTIPLE, which the toolkit does not answer.
std::string clipboard_text;
bool manager_answered = false;

Atom atom(const char *name) {
  return XInternAtom(fl_display, name, False);
}

bool is_text_target(Atom target) {
  return target == atom("UTF8_STRING") || target == XA_STRING || target == atom("TEXT") ||
         target == atom("text/plain;charset=utf-8") || target == atom("text/plain");
}

// The pairs are (target, property) on the requestor; a pair whose target
// we do not serve gets None as its property, as ICCCM asks.
bool answer_pairs(Window requestor, Atom pairs_property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(fl_display, requestor, pairs_property, 0, 1024, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) != Success ||
      data == nullptr)
    return false;
  std::vector<long> pairs;
  // Xlib hands 32-bit items over as longs.
  if (format == 32) {
    const auto *longs = reinterpret_cast<const long *>(data);
    pairs.assign(longs, longs + (count - count % 2));
  }
  XFree(data);
  if (pairs.empty())
    return false;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const auto target = static_cast<Atom>(pairs[i]);
    const auto property = static_cast<Atom>(pairs[i + 1]);
    if (!is_text_target(target) || property == None) {
      pairs[i + 1] = None;
      continue;
    }
    XChangeProperty(fl_display, requestor, property,
                    target == XA_STRING ? XA_STRING : atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(clipboard_text.data()),
                    static_cast<int>(clipboard_text.size()));
  }
  XChangeProperty(fl_display, requestor, pairs_property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(pairs.data()),
                  static_cast<int>(pairs.size()));
  return true;
}

void answer_multiple(const XSelectionRequestEvent &request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property =
      request.property != None && answer_pairs(request.requestor, request.property)
          ? request.property
          : None;
  XSendEvent(fl_display, request.requestor, False, 0, &reply);
}

int watch_handoff(void *event, void *) {
  const auto *e = static_cast<const XEvent *>(event);
  if (e->type == SelectionRequest && e->xselectionrequest.selection == atom("CLIPBOARD") &&
      e->xselectionrequest.target == atom("MULTIPLE") &&
      e->xselectionrequest.owner == fl_message_window) {
    answer_multiple(e->xselectionrequest);
    return 1;
  }
  if (e->type == SelectionNotify && e->xselection.selection == atom("CLIPBOARD_MANAGER") &&
      e->xselection.requestor == fl_message_window) {
    manager_answered = true;
    return 1;
  }
  return 0;
}

bool owns_clipboard() {
  return fl_display != nullptr && fl_message_window != 0 && !clipboard_text.empty() &&
         XGetSelectionOwner(fl_display, atom("CLIPBOARD")) == fl_message_window;
}

// Only the text: what the toolkit lists besides (images) it has not got.
void ask_manager_to_save() {
  const Atom property = atom("TUV_SAVE_TARGETS");
  const Atom targets[] = {atom("UTF8_STRING"), XA_STRING};
  XChangeProperty(fl_display, fl_message_window, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(targets), 2);
  XConvertSelection(fl_display, atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), property,
                    fl_message_window, fl_event_time);
  XFlush(fl_display);
}

void hide_windows() {
  while (Fl_Window *window = Fl::first_window())
    window->hide();
}

} // namespace

void copy_to_clipboard(const std::string &text) {
  clipboard_text = text;
  Fl::copy(text.data(), static_cast<int>(text.size()), 1);
}

void hand_over_clipboard() {
  // Another user's manager that never answers must not keep root's program,
  // and its lock, for long.
  const auto limit = std::chrono::seconds(2);
  if (!owns_clipboard() || XGetSelectionOwner(fl_display, atom("CLIPBOARD_MANAGER")) == None)
    return;
  // Nothing can be pressed twice while the manager copies.
  hide_windows();
  Fl::add_system_handler(watch_handoff, nullptr);
  ask_manager_to_save();
  const auto end = std::chrono::steady_clock::now() + limit;
  for (auto now = std::chrono::steady_clock::now(); !manager_answered && now < end;
       now = std::chrono::steady_clock::now())
    Fl::wait(std::chrono::duration<double>(end - now).count());
  Fl::remove_system_handler(watch_handoff);
}
