// The record of who removed what, and when. The uninstall log begins with a
// few lines of our own and ends with one, each behind a mark that sets them
// apart from the children's lines around them; the system log gets one
// message when a removal starts, one per unit and one at its end. Both are
// in English, as the children's lines are (they run in the C locale), so
// that whoever reads them later reads the same words. A system logger that
// stops reading must not stop root: a message it does not take at once is
// dropped, and the uninstall log says so where it happened.
#include "audit.h"
#include "requester.h"
#include "tuvstring.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace {

const char mark[] = "# ";
const char ident[] = "tuv-uninstall";
// Long package lists are cut; a message must stay one readable record.
const size_t message_max = 900;

std::string now_iso8601() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[64];
  if (strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
    return "?";
  // ISO 8601's extended form writes the zone as +hh:mm.
  std::string iso(text);
  iso.insert(iso.size() - 2, ":");
  return iso;
}

// Who asked for the removal: pkexec and sudo say whom they ran us for; the
// login uid is the user of the session we were started in.
std::string requester() {
  uid_t uid = 0;
  const char *from = nullptr;
  if (!requester_uid(uid, &from)) {
    std::ifstream in("/proc/self/loginuid");
    std::string login;
    // (uid_t)-1, no login session, is refused by the parser.
    if (!(in >> login) || !parse_uid(login.c_str(), uid))
      return "an unknown user";
    from = "the login uid";
  }
  const struct passwd *pw = getpwuid(uid);
  return "uid " + std::to_string(uid) + " (" + (pw != nullptr ? pw->pw_name : "no such user") +
         "), from " + from;
}

// The system log's socket while a removal runs, -1 when there is none, and
// why the first message that could not be sent was dropped ("" while none).
int log_socket = -1;
std::string dropped_why;
bool dropped_noted = false;

int open_log_socket() {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strcpy(addr.sun_path, _PATH_LOG); // NOLINT(clang-analyzer-security.insecureAPI.strcpy)
  if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0)
    return fd;
  int err = errno;
  close(fd);
  errno = err;
  return -1;
}

// The form every system logger reads, "<PRI>Mmm dd hh:mm:ss ident[pid]: text",
// its month in English whatever the locale.
std::string record(int priority, const std::string &text) {
  static const char months[][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", months[local.tm_mon % 12], local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  return "<" + std::to_string(LOG_AUTHPRIV | priority) + ">" + stamp + " " + ident + "[" +
         std::to_string(getpid()) + "]: " + text;
}

// Sent at once or dropped; after a failure the next message connects anew,
// to a system logger that may have been restarted since.
void message(int priority, const std::string &text) {
  std::string cut = text.size() > message_max ? text.substr(0, message_max) + " ..." : text;
  if (log_socket < 0)
    log_socket = open_log_socket();
  std::string sent = record(priority, cut);
  if (log_socket >= 0 && send(log_socket, sent.data(), sent.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
                             static_cast<ssize_t>(sent.size()))
    return;
  const char *why = strerrordesc_np(errno);
  if (dropped_why.empty())
    dropped_why = why != nullptr ? why : "unknown error";
  if (log_socket >= 0)
    close(log_socket);
  log_socket = -1;
}

// Once, after the first message that was dropped: the log's line that says so.
void note_dropped(std::vector<std::string> &lines) {
  if (dropped_why.empty() || dropped_noted)
    return;
  dropped_noted = true;
  lines.push_back(mark + ("The system log did not take a message (" + dropped_why +
                          "); the messages it does not take are not recorded there."));
}

} // namespace

bool log_escape_needed(const char *line, size_t size) {
  return size > 0 &&
         (line[0] == log_escape || (size > 1 && line[0] == mark[0] && line[1] == mark[1]));
}

std::string audit_how(int status, int err) {
  if (err != 0)
    return std::string("could not be started: ") + strerrordesc_np(err);
  std::string how = ending_text(status < 0 ? -1 : status,
                                {"exit status %d", "killed by signal %d", "could not be started"});
  const char *name = status >= 0 && WIFSIGNALED(status) ? sigabbrev_np(WTERMSIG(status)) : nullptr;
  return name != nullptr ? how + " (SIG" + name + ")" : how;
}

std::vector<std::string> audit_start(size_t products, size_t packages, size_t system_packages) {
  std::string who = requester();
  std::string what = english_count(products, "product", "products") + ", " +
                     english_count(packages, "package", "packages") + " of the Tarvel database, " +
                     english_count(system_packages, "Quendrasol package", "Quendrasol packages") +
                     " of the system database";
  dropped_why.clear();
  dropped_noted = false;
  message(LOG_NOTICE, "removal started, requested by " + who + "; to remove: " + what);
  std::vector<std::string> head = {mark + std::string(ident) + " " + TUV_VERSION,
                                   mark + ("Started: " + now_iso8601()),
                                   mark + ("Requested by: " + who), mark + ("To remove: " + what)};
  note_dropped(head);
  return head;
}

std::vector<std::string> audit_unit(const std::string &unit, int status, int err) {
  if (status == 0 && err == 0)
    message(LOG_NOTICE, "removed " + unit);
  else
    message(LOG_ERR, "failed to remove " + unit + ": " + audit_how(status, err));
  std::vector<std::string> note;
  note_dropped(note);
  return note;
}

std::vector<std::string> audit_finish(const std::string &outcome, bool output_left,
                                      const std::vector<std::string> &left,
                                      const std::string &left_record) {
  if (!left_record.empty())
    message(LOG_NOTICE, left_record);
  message(outcome == "success" ? LOG_NOTICE : LOG_ERR, "removal ended: " + outcome);
  std::vector<std::string> foot;
  note_dropped(foot);
  for (const std::string &line : left)
    foot.push_back(mark + line);
  if (output_left)
    foot.push_back(mark + std::string("A process left behind by a removal script still holds its "
                                      "output: what it prints from here on is not recorded."));
  foot.push_back(mark + ("Ended: " + now_iso8601() + ", " + outcome));
  // Nothing of a removal stays open after it.
  if (log_socket >= 0)
    close(log_socket);
  log_socket = -1;
  return foot;
}
