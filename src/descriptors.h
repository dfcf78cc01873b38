#ifndef DESCRIPTORS_H
#define DESCRIPTORS_H

#include <set>
#include <string>

// The descriptors open in this process now, as the kernel lists them.
std::set<int> open_descriptors();

// A name for what FD is open on, for calls that take a path: the way to
// reach an O_PATH descriptor's file by name without following a link again.
std::string descriptor_path(int fd);

#endif
