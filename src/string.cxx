#include "tuvstring.h"

#include <cstring>

size_t tuv_strlcpy(char *dst, const char *src, size_t size) {
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
  return n;
}
