// tuv-uninstall-launcher: what the menu entry runs, as the desktop's user.
// It starts the uninstaller as root through pkexec on the user's display,
// with the session's cookie where there is one and, where there is none, the
// server's entry for root alone for as long as it runs. Whatever keeps the
// uninstaller from the screen, the user is told here, in their language.
#include "alert.h"
#include "display-grant.h"
#include "display-open.h"
#include "translation.h"
#include "tuv.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <libintl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The guardian of root's entry: a child that adds it on a connection of its
// own and takes it back when the lifeline closes, which is also when the
// launcher dies, by any signal.
struct guardian {
  pid_t pid = -1;
  int lifeline = -1;
};

ssize_t read_byte(int fd, char &c) {
  ssize_t n;
  while ((n = read(fd, &c, 1)) < 0 && errno == EINTR) {
  }
  return n;
}

[[noreturn]] void guard(const std::string &name, int lifeline, int report) {
  // A terminal's signals reach the whole group: the entry must still go.
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGTSTP})
    signal(sig, SIG_IGN);
  Display *display = XOpenDisplay(name.c_str());
  char granted = display != nullptr && set_root_entry(display, true) ? 'y' : 'n';
  (void)!write(report, &granted, 1);
  close(report);
  if (granted != 'y')
    _exit(1);
  char c;
  while (read_byte(lifeline, c) > 0) {
  }
  _exit(set_root_entry(display, false) ? 0 : 1);
}

bool start_guardian(const std::string &name, guardian &g) {
  int life[2], report[2];
  if (pipe2(life, O_CLOEXEC) != 0)
    return false;
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(life[0]);
    close(life[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(ConnectionNumber(fl_display));
    close(life[1]);
    close(report[0]);
    guard(name, life[0], report[1]);
  }
  close(life[0]);
  close(report[1]);
  char granted = 'n';
  if (pid > 0)
    read_byte(report[0], granted);
  close(report[0]);
  g.pid = pid;
  g.lifeline = life[1];
  return granted == 'y';
}

void end_guardian(guardian &g) {
  if (g.lifeline >= 0)
    close(g.lifeline);
  while (g.pid > 0 && waitpid(g.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  g = guardian{};
}

// pkexec's wait status for the uninstaller beside this program, with the
// session's cookie file (absolute, as root would not find the user's home).
int run_uninstaller(const char *argv0, const std::string &cookie) {
  std::string program = program_dir(argv0) + "tuv-uninstall";
  pid_t pid = fork();
  if (pid == 0) {
    if (!cookie.empty())
      setenv("XAUTHORITY", cookie.c_str(), 1);
    execl("/usr/bin/pkexec", "pkexec", program.c_str(), static_cast<char *>(nullptr));
    perror("tuv-uninstall-launcher: /usr/bin/pkexec");
    _exit(127);
  }
  // No child is pkexec failing to start.
  int status = 127 << 8;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string display_refused_text(const std::string &name) {
  char text[1024];
  // TRANSLATORS: %s is the display's name, e.g. ":0".
  snprintf(text, sizeof text,
           tr_format("Nothing was removed: the uninstaller could not be shown on this "
                     "display (%s) as administrator."),
           name.c_str());
  return text;
}

// What the person is told of an end that is not the uninstaller's own, and
// the launcher's status.
int report_end(int status, const std::string &name) {
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  if (WIFSIGNALED(status))
    code = 128 + WTERMSIG(status);
  if (code == 126)
    literal_alert(gettext("Nothing was removed: the administrator's password was not given."));
  else if (code == 127)
    literal_alert(gettext("Nothing was removed: the uninstaller was not allowed to run as "
                          "administrator, or could not be started."));
  else if (code == display_refused_status)
    literal_alert(display_refused_text(name));
  return code;
}

} // namespace

int main(int, char **argv) {
  signal(SIGCHLD, SIG_DFL);
  set_gettext(argv);
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    fprintf(stderr, "tuv-uninstall-launcher: cannot open display %s\n", XDisplayName(nullptr));
    return display_refused_status;
  }
  fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
  fl_open_display(display);
  // The program's own look, so that its alerts are recognisably its.
  Fl::background(230, 230, 230);
  Fl::scheme("gtk+");
  set_scale(desktop_scale(XResourceManagerString(display), getenv("GDK_SCALE")));
  std::string name = DisplayString(display);
  std::string cookie = cookie_file(name);
  guardian g;
  if (local_display(name) && cookie.empty() && !root_admitted(display) &&
      !start_guardian(name, g)) {
    end_guardian(g);
    literal_alert(display_refused_text(name));
    return display_refused_status;
  }
  int status = run_uninstaller(argv[0], cookie);
  end_guardian(g);
  return report_end(status, name);
}
