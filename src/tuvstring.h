#ifndef TUVSTRING_H
#define TUVSTRING_H

#include <cstddef>

// Copies at most size - 1 bytes and always terminates; returns the bytes copied.
size_t tuv_strlcpy(char *dst, const char *src, size_t size);

#endif
