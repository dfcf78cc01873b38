// Preloaded into the program under test (LD_PRELOAD): every line the program
// adds to the detail list is also appended to the file named by
// TUV_E2E_LIST_FILE, one line each, as passed; taking the last line away (an
// unfinished line being replaced) takes it from the file too. The lines of
// the list on the welcome pane (the browser on the wizard's first pane) go to
// the file named by TUV_E2E_WELCOME_FILE instead, those of the lists on the
// last two panes (success, error) to TUV_E2E_END_FILE. The lists themselves behave
// as before. A test can so compare a whole list, which a screenshot of its
// visible part cannot show.
//
// The file is opened and closed again for each line, so the program holds no
// descriptor of ours between lines; the variables are taken out of the
// environment at load time, so no child of the program sees them.
//
// With TUV_E2E_HOLD_FILE, the first line of the welcome pane's list also
// opens that file without close-on-exec and keeps it open, as a library
// might: a descriptor of the program's own that only the program's closing
// of its descriptors keeps from its children.
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

char *list_path = nullptr;
char *welcome_path = nullptr;
char *hold_path = nullptr;
char *end_path = nullptr;

char *take(const char *name) {
  const char *value = getenv(name);
  char *copy = value != nullptr ? strdup(value) : nullptr;
  unsetenv(name);
  return copy;
}

__attribute__((constructor)) void take_environment() {
  list_path = take("TUV_E2E_LIST_FILE");
  welcome_path = take("TUV_E2E_WELCOME_FILE");
  hold_path = take("TUV_E2E_HOLD_FILE");
  end_path = take("TUV_E2E_END_FILE");
  unsetenv("LD_PRELOAD");
}

// The group among whose children `widget` is, in `group`'s tree.
const Fl_Group *holder_in(Fl_Group *group, const Fl_Widget *widget) {
  for (int i = 0; i < group->children(); i++) {
    Fl_Widget *child = group->child(i);
    if (child == widget)
      return group;
    Fl_Group *sub = child->as_group();
    if (const Fl_Group *found = sub != nullptr ? holder_in(sub, widget) : nullptr)
      return found;
  }
  return nullptr;
}

// The list's group: its parent, or, while the program has cut that link for
// the time it adds lines (the toolkit's marks then stay off the window),
// the group that still holds it among its children.
const Fl_Group *holder(const Fl_Browser *browser) {
  if (browser->parent() != nullptr)
    return browser->parent();
  for (Fl_Window *window = Fl::first_window(); window != nullptr; window = Fl::next_window(window))
    if (const Fl_Group *found = holder_in(window, browser))
      return found;
  return nullptr;
}

// The index of the wizard's pane that holds the list.
int pane_of(const Fl_Browser *browser) {
  const Fl_Group *pane = holder(browser);
  const Fl_Group *wizard = pane != nullptr ? pane->parent() : nullptr;
  return wizard != nullptr ? wizard->find(pane) : -1;
}

// The file for a list: the first pane's (welcome), the second's (the detail
// list), the others' (the end panes).
const char *path_for(const Fl_Browser *browser) {
  int index = pane_of(browser);
  return index == 0 ? welcome_path : index == 1 ? list_path : end_path;
}

bool write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void record(const char *record_path, const char *line) {
  if (record_path == nullptr)
    return;
  int saved = errno;
  int fd = open(record_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  // A line that cannot be recorded must show as a difference, not pass.
  if (fd < 0 || !write_all(fd, line, strlen(line)) || !write_all(fd, "\n", 1))
    abort();
  close(fd);
  errno = saved;
}

// Cuts the file's last line off: back to the newline before it.
void forget_last(const char *record_path) {
  if (record_path == nullptr)
    return;
  int saved = errno;
  int fd = open(record_path, O_RDWR | O_CLOEXEC);
  if (fd < 0)
    abort();
  off_t end = lseek(fd, 0, SEEK_END);
  off_t cut = 0;
  char buffer[65536];
  // Skip the last line's own newline, then look for the one before it.
  for (off_t at = end - 1; at > 0 && cut == 0;) {
    off_t from =
        at > static_cast<off_t>(sizeof buffer) ? at - static_cast<off_t>(sizeof buffer) : 0;
    ssize_t n = pread(fd, buffer, static_cast<size_t>(at - from), from);
    if (n != at - from)
      abort();
    for (ssize_t i = n - 1; i >= 0; i--)
      if (buffer[i] == '\n') {
        cut = from + i + 1;
        break;
      }
    at = from;
  }
  if (ftruncate(fd, cut) != 0)
    abort();
  close(fd);
  errno = saved;
}

template <class Fn> Fn real(const char *name) {
  Fn fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
  if (fn == nullptr)
    abort();
  return fn;
}

using add_fn = void (*)(Fl_Browser *, const char *, void *);
using remove_fn = void (*)(Fl_Browser *, int);

void hold_file() {
  static bool held = false;
  if (held || hold_path == nullptr)
    return;
  held = true;
  int saved = errno;
  // NOLINTNEXTLINE(android-cloexec-open): held across exec on purpose
  if (open(hold_path, O_RDONLY) < 0)
    abort();
  errno = saved;
}

} // namespace

void Fl_Browser::add(const char *newtext, void *d) {
  static add_fn real_add = real<add_fn>("_ZN10Fl_Browser3addEPKcPv");
  real_add(this, newtext, d);
  if (pane_of(this) == 0)
    hold_file();
  record(path_for(this), newtext != nullptr ? newtext : "");
}

void Fl_Browser::remove(int line) {
  static remove_fn real_remove = real<remove_fn>("_ZN10Fl_Browser6removeEi");
  bool at_end = line == size();
  real_remove(this, line);
  if (at_end)
    forget_last(path_for(this));
}
