// Which bus addresses root may connect to: one unix socket, named by a path
// or in the abstract namespace, and nothing that runs a program, reads a
// file or reaches the network.
#ifndef BUS_ADDRESS_H
#define BUS_ADDRESS_H

#include <string>

struct bus_socket_t {
  // The socket's name in the abstract namespace, or its path.
  bool abstract = false;
  std::string name;
  // The address rebuilt from what was checked: what the connection is given.
  std::string address;
};

// Parses ADDRESS as libdbus does (its values unescaped). True for a single
// unix:path= (absolute) or unix:abstract= entry, with at most a guid beside
// it; otherwise WHY says what was refused.
bool parse_bus_address(const char *address, bus_socket_t &socket, std::string &why);

#endif
