// libdbus connects and registers blocking, without a limit on the connect
// and with 25 s on the registration: a socket that accepts and never
// answers would keep the window from opening. Here every wait has the one
// deadline, and the peer is known before a byte is sent.
#include "bus-connect.h"
#include "descriptors.h"
#include "requester.h"

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace {

int ms_left(bus_deadline_t deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool fill_address(const bus_socket_t &socket, sockaddr_un &addr, socklen_t &length) {
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  size_t offset = socket.abstract ? 1 : 0;
  if (socket.name.size() + offset >= sizeof addr.sun_path)
    return false;
  memcpy(addr.sun_path + offset, socket.name.data(), socket.name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + socket.name.size() +
                                  (socket.abstract ? 0 : 1));
  return true;
}

// A connected socket, or -1 by the deadline: a listener whose queue is full
// makes a non-blocking connect fail at once, so it is tried again.
int connect_by(const bus_socket_t &socket, bus_deadline_t deadline, std::string &why) {
  sockaddr_un addr{};
  socklen_t length = 0;
  if (!fill_address(socket, addr, length)) {
    why = "the socket's name is too long";
    return -1;
  }
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      why = std::string("no socket: ") + strerror(errno);
      return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), length) == 0)
      return fd;
    int error = errno;
    close(fd);
    if (error != EAGAIN || ms_left(deadline) == 0) {
      why = error == EAGAIN ? "it accepted no connection"
                            : std::string("cannot connect: ") + strerror(error);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void shut_new_sockets(const std::set<int> &before) {
  for (int fd : open_descriptors()) {
    struct stat st {};
    if (before.count(fd) == 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode))
      shutdown(fd, SHUT_RDWR);
  }
}

void interrupted(int) {}

} // namespace

bool bus_work_by(const std::function<void()> &work, bus_deadline_t deadline) {
  // Nothing else opens descriptors meanwhile: start-up runs no other thread.
  std::set<int> before = open_descriptors();
  // Without SA_RESTART: a connect that waits for room in a listener's queue,
  // which no shutdown ends, returns EINTR when signalled. Ours whatever the
  // signal's disposition and mask were.
  struct sigaction wake {
  }, old{};
  wake.sa_handler = interrupted;
  sigemptyset(&wake.sa_mask);
  sigaction(SIGALRM, &wake, &old);
  sigset_t alarm, mask;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm, &mask);
  pthread_t caller = pthread_self();
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false, cut = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (finished.wait_until(lock, deadline, [&] { return done; }))
      return;
    cut = true;
    // Again and again: a signal that comes between two waits ends neither,
    // and a connect may begin after the first.
    do {
      shut_new_sockets(before);
      pthread_kill(caller, SIGALRM);
    } while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; }));
  });
  work();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_one();
  watch.join();
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  // A signal still pending must not reach the old disposition.
  timespec now{};
  while (sigtimedwait(&alarm, nullptr, &now) == SIGALRM)
    ;
  sigaction(SIGALRM, &old, nullptr);
  return cut;
}

bool bus_peer_allowed(int fd, std::string &why) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    why = std::string("its peer is unknown: ") + strerror(errno);
    return false;
  }
  uid_t requester = 0;
  const char *from = nullptr;
  if (peer.uid == 0 || (requester_uid(requester, &from) && peer.uid == requester))
    return true;
  why = "its peer is uid " + std::to_string(peer.uid) + ", neither root nor the requesting user";
  return false;
}

DBusMessage *bus_call(DBusConnection *bus, DBusMessage *call, bus_deadline_t deadline) {
  DBusPendingCall *pending = nullptr;
  if (call == nullptr ||
      dbus_connection_send_with_reply(bus, call, &pending, ms_left(deadline) + 1) == 0 ||
      pending == nullptr)
    return nullptr;
  // The handshake is done by the same reads and writes, before the call
  // leaves.
  while (dbus_pending_call_get_completed(pending) == 0 && ms_left(deadline) > 0)
    if (dbus_connection_read_write_dispatch(bus, ms_left(deadline)) == 0)
      break;
  DBusMessage *reply = nullptr;
  if (dbus_pending_call_get_completed(pending) != 0)
    reply = dbus_pending_call_steal_reply(pending);
  else
    dbus_pending_call_cancel(pending);
  dbus_pending_call_unref(pending);
  if (reply != nullptr && dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
    dbus_message_unref(reply);
    reply = nullptr;
  }
  return reply;
}

void bus_close(DBusConnection *bus) {
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
}

DBusConnection *bus_connect(const bus_socket_t &socket, bus_deadline_t deadline, std::string &why) {
  int probe = connect_by(socket, deadline, why);
  if (probe < 0)
    return nullptr;
  bool allowed = bus_peer_allowed(probe, why);
  close(probe);
  if (!allowed)
    return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection *bus = nullptr;
  // libdbus connects again, blocking: the queue may have filled meanwhile.
  bool cut = bus_work_by(
      [&] { bus = dbus_connection_open_private(socket.address.c_str(), &error); }, deadline);
  dbus_error_free(&error);
  int fd = -1;
  if (cut || bus == nullptr || dbus_connection_get_socket(bus, &fd) == 0) {
    why = cut ? "it did not answer within the time allowed" : "libdbus could not connect";
  } else if (bus_peer_allowed(fd, why)) {
    DBusMessage *hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                      DBUS_INTERFACE_DBUS, "Hello");
    DBusMessage *reply = bus_call(bus, hello, deadline);
    const char *name = nullptr;
    bool registered =
        reply != nullptr &&
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) != 0 &&
        dbus_bus_set_unique_name(bus, name) != 0;
    if (!registered)
      why = "it did not answer within the time allowed";
    if (reply != nullptr)
      dbus_message_unref(reply);
    if (hello != nullptr)
      dbus_message_unref(hello);
    if (registered)
      return bus;
  }
  if (bus != nullptr)
    bus_close(bus);
  return nullptr;
}
