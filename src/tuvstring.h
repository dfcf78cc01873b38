#ifndef TUVSTRING_H
#define TUVSTRING_H

#include <cstddef>
#include <string>
#include <vector>

// Copies at most size - 1 bytes and always terminates; returns the bytes copied.
size_t tuv_strlcpy(char *dst, const char *src, size_t size);

// The pieces of TEXT between its SEP characters, empty ones included: one
// piece more than there are separators.
std::vector<std::string> split(const std::string &text, char sep);

#endif
