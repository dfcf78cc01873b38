// The record of who removed what, and when. The uninstall log begins with a
// few lines of our own and ends with one, each behind a mark that sets them
// apart from the children's lines around them; the system log gets one
// message when a removal starts, one per unit and one at its end. Both are
// in English, as the children's lines are (they run in the C locale), so
// that whoever reads them later reads the same words.
#include "audit.h"
#include "requester.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <pwd.h>
#include <string>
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

std::string plural(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void message(int priority, const std::string &text) {
  std::string cut = text.size() > message_max ? text.substr(0, message_max) + " ..." : text;
  syslog(priority, "%s", cut.c_str());
}

} // namespace

std::string audit_how(int status, int err) {
  if (err != 0)
    return std::string("could not be started: ") + strerrordesc_np(err);
  if (status < 0)
    return "could not be started";
  if (WIFEXITED(status))
    return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char *name = sigabbrev_np(WTERMSIG(status));
    return "killed by signal " + std::to_string(WTERMSIG(status)) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : "");
  }
  return "wait status " + std::to_string(status);
}

std::vector<std::string> audit_start(size_t products, size_t packages, size_t system_packages) {
  std::string who = requester();
  std::string what = plural(products, "product", "products") + ", " +
                     plural(packages, "package", "packages") + " of the Tarvel database, " +
                     plural(system_packages, "Quendrasol package", "Quendrasol packages") +
                     " of the system database";
  openlog(ident, LOG_PID, LOG_AUTHPRIV);
  message(LOG_NOTICE, "removal started, requested by " + who + "; to remove: " + what);
  return {mark + std::string(ident) + " " + TUV_VERSION, mark + ("Started: " + now_iso8601()),
          mark + ("Requested by: " + who), mark + ("To remove: " + what)};
}

void audit_unit(const std::string &unit, int status, int err) {
  if (status == 0 && err == 0)
    message(LOG_NOTICE, "removed " + unit);
  else
    message(LOG_ERR, "failed to remove " + unit + ": " + audit_how(status, err));
}

std::string audit_finish(const std::string &outcome) {
  message(outcome == "success" ? LOG_NOTICE : LOG_ERR, "removal ended: " + outcome);
  // Nothing of a removal stays open after it.
  closelog();
  return mark + ("Ended: " + now_iso8601() + ", " + outcome);
}
