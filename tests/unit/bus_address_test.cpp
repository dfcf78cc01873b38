// The accessibility bus addresses root accepts: one unix socket, by path or
// abstract name, rebuilt from what was checked; every other transport, list
// or kind of unix address refused.
#include "bus-address.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
  const char *address;
  // The address given to the connection, or null when refused.
  const char *accepted;
};

TEST(ParseBusAddress, OneUnixSocketOnly) {
  const AddressCase cases[] = {
      {"unix:path=/run/user/1000/at-spi/bus_0,guid=0123abcd",
       "unix:path=/run/user/1000/at-spi/bus_0,guid=0123abcd"},
      {"unix:path=/tmp/bus", "unix:path=/tmp/bus"},
      {"unix:abstract=/tmp/dbus-XyZ", "unix:abstract=/tmp/dbus-XyZ"},
      // Unescaped as libdbus reads it, escaped again for the connection.
      {"unix:path=/tmp/a%20b%2cc", "unix:path=/tmp/a%20b%2cc"},
      {"unix:path=/tmp/%62us", "unix:path=/tmp/bus"},
      // A key the socket does not use is left out.
      {"unix:path=/tmp/bus,noncefile=/root/secret", "unix:path=/tmp/bus"},
      {"unixexec:path=/bin/sh,argv1=-c,argv2=touch%20/tmp/owned", nullptr},
      {"autolaunch:", nullptr},
      {"autolaunch:scope=*user", nullptr},
      {"tcp:host=127.0.0.1,port=4000", nullptr},
      {"nonce-tcp:host=127.0.0.1,port=4000,noncefile=/root/secret", nullptr},
      {"launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", nullptr},
      {"systemd:", nullptr},
      {"unix:path=/tmp/bus;unixexec:path=/bin/sh", nullptr},
      {"unix:path=/tmp/a;unix:path=/tmp/b", nullptr},
      {"unix:tmpdir=/tmp", nullptr},
      {"unix:dir=/tmp", nullptr},
      {"unix:runtime=yes", nullptr},
      {"unix:path=/tmp/bus,tmpdir=/tmp", nullptr},
      {"unix:path=/tmp/bus,abstract=x", nullptr},
      {"unix:guid=0123", nullptr},
      {"unix:path=relative/bus", nullptr},
      {"unix:path=", nullptr},
      {"unix:abstract=", nullptr},
      {"unix:path=/tmp/%zz", nullptr},
      {"", nullptr},
      {"/tmp/bus", nullptr},
  };
  for (const AddressCase &c : cases) {
    bus_socket_t socket;
    std::string why;
    bool ok = parse_bus_address(c.address, socket, why);
    EXPECT_EQ(ok, c.accepted != nullptr) << c.address << ": " << why;
    if (c.accepted != nullptr && ok) {
      EXPECT_EQ(socket.address, c.accepted) << c.address;
    }
    if (c.accepted == nullptr) {
      EXPECT_FALSE(why.empty()) << c.address;
    }
  }
}

TEST(ParseBusAddress, NamesTheSocket) {
  bus_socket_t socket;
  std::string why;
  ASSERT_TRUE(parse_bus_address("unix:abstract=/tmp/dbus-1", socket, why));
  EXPECT_TRUE(socket.abstract);
  EXPECT_EQ(socket.name, "/tmp/dbus-1");
  ASSERT_TRUE(parse_bus_address("unix:path=/tmp/a%20b", socket, why));
  EXPECT_FALSE(socket.abstract);
  EXPECT_EQ(socket.name, "/tmp/a b");
}

// The reason is one line, whatever the address holds.
TEST(ParseBusAddress, ReasonIsOneLine) {
  bus_socket_t socket;
  std::string why;
  ASSERT_FALSE(parse_bus_address("evil%0a\nline:x=y", socket, why));
  EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

} // namespace
