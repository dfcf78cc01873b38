// A list of a million lines takes about a hundred MiB of the heap in blocks
// of a few dozen bytes. The kernel makes each new page at its first touch,
// and on a virtual machine that fault costs more than handling the lines
// the page holds. Made ahead in steps, a step's pages cost one call, in huge
// pages where the kernel has them.
#include "heap-growth.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>

namespace {

// Small, as the pages made ahead count in the peak memory.
const size_t step = size_t{4} << 20;
const uintptr_t huge_page = uintptr_t{2} << 20;
const uintptr_t page = 4096;
// Bytes of pages made and not yet counted as taken.
size_t ready = 0;
bool tuned = false;

// A step must come from the heap's top, where the small blocks after it
// come from, and stay there once freed.
void tune() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(4 * step));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(8 * step));
  tuned = true;
}

// The part of the block from the first boundary of `unit` on to the last.
bool aligned_part(char *block, size_t size, uintptr_t unit, char *&from, size_t &length) {
  auto start = reinterpret_cast<uintptr_t>(block);
  size_t head = (unit - start % unit) % unit;
  size_t tail = (start + size) % unit;
  if (head + tail >= size)
    return false;
  from = block + head;
  length = size - head - tail;
  return true;
}

void make_pages(char *block, size_t size) {
  char *from = nullptr;
  size_t length = 0;
  // Only whole huge pages inside the block: the rest of the heap keeps
  // small pages.
  if (aligned_part(block, size, huge_page, from, length))
    madvise(from, length, MADV_HUGEPAGE);
  // Without it (a kernel before 5.14) the pages come at first touch, as
  // before.
  if (aligned_part(block, size, page, from, length))
    madvise(from, length, MADV_POPULATE_WRITE);
}

} // namespace

void heap_taken(size_t bytes) {
  if (bytes < ready) {
    ready -= bytes;
    return;
  }
  if (!tuned)
    tune();
  char *block = static_cast<char *>(malloc(step));
  ready = 0;
  if (block == nullptr)
    return;
  make_pages(block, step);
  free(block);
  ready = step;
}
