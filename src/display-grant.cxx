// Root on the user's display. Where the session has an Xauthority cookie,
// root is given the cookie's file; where it has none (Xwayland admits its
// own user alone, by the server's "localuser" entry), root is admitted by
// an entry of the same kind for "root", which the launcher takes back. The
// host list is the server's to say: it is read, never assumed.
#include "display-grant.h"

#include <X11/Xauth.h>
#include <X11/Xlib.h>

#include <cstring>
#include <sys/utsname.h>

namespace {

// How a display names its host and its number.
bool split_display(const std::string &name, std::string &host, std::string &number) {
  size_t colon = name.rfind(':');
  if (colon == std::string::npos || colon + 1 >= name.size())
    return false;
  host = name.substr(0, colon);
  number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

const char local_user[] = "localuser";
const char root[] = "root";

bool is_root_entry(const XHostAddress &host) {
  if (host.family != FamilyServerInterpreted || host.address == nullptr)
    return false;
  const auto *si = reinterpret_cast<const XServerInterpretedAddress *>(host.address);
  return si->typelength == sizeof local_user - 1 &&
         memcmp(si->type, local_user, sizeof local_user - 1) == 0 &&
         si->valuelength == sizeof root - 1 && memcmp(si->value, root, sizeof root - 1) == 0;
}

// What the server's host list says: whether it is checked at all, whether
// every local connection passes, whether root's entry is there.
struct host_list {
  bool checked = true;
  bool all_local = false;
  bool root_entry = false;
};

host_list read_hosts(Display *display) {
  host_list list;
  int count = 0;
  Bool enabled = True;
  XHostAddress *hosts = XListHosts(display, &count, &enabled);
  list.checked = enabled != False;
  for (int i = 0; i < count; i++) {
    list.all_local |= hosts[i].family == FamilyLocalHost;
    list.root_entry |= is_root_entry(hosts[i]);
  }
  if (hosts != nullptr)
    XFree(hosts);
  return list;
}

bool refused = false;

int note_refusal(Display *, XErrorEvent *) {
  refused = true;
  return 0;
}

} // namespace

bool local_display(const std::string &name) {
  std::string host, number;
  return split_display(name, host, number) && (host.empty() || host == "unix");
}

std::string cookie_file(const std::string &name) {
  std::string host, number;
  const char *file = XauFileName();
  utsname self{};
  if (!local_display(name) || !split_display(name, host, number) || file == nullptr ||
      file[0] != '/' || uname(&self) != 0)
    return "";
  // A local connection's cookie is the one Xlib itself would send: the
  // local family under this host's name, or a wildcard entry.
  Xauth *auth = XauGetBestAuthByAddr(
      FamilyLocal, static_cast<unsigned short>(strlen(self.nodename)), self.nodename,
      static_cast<unsigned short>(number.size()), number.c_str(), 0, nullptr, nullptr);
  if (auth == nullptr)
    return "";
  XauDisposeAuth(auth);
  return file;
}

bool root_admitted(Display *display) {
  host_list list = read_hosts(display);
  return !list.checked || list.all_local || list.root_entry;
}

bool set_root_entry(Display *display, bool present) {
  XServerInterpretedAddress si{};
  si.type = const_cast<char *>(local_user);
  si.typelength = sizeof local_user - 1;
  si.value = const_cast<char *>(root);
  si.valuelength = sizeof root - 1;
  XHostAddress entry{};
  entry.family = FamilyServerInterpreted;
  entry.length = sizeof si;
  entry.address = reinterpret_cast<char *>(&si);
  XSync(display, False);
  refused = false;
  auto before = XSetErrorHandler(note_refusal);
  if (present)
    XAddHost(display, &entry);
  else
    XRemoveHost(display, &entry);
  XSync(display, False);
  XSetErrorHandler(before);
  return !refused && read_hosts(display).root_entry == present;
}
