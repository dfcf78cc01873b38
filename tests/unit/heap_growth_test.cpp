// The heap made ready ahead of a list's lines: the small blocks after a step
// land on pages the step made, not on pages made one fault at a time.
#include <gtest/gtest.h>

#include "heap-growth.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <vector>

namespace {

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// A kernel before 5.14 makes no pages ahead.
bool kernel_populates() {
  void *page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED)
    return false;
  bool ok = madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
  munmap(page, 4096);
  return ok;
}

TEST(HeapGrowth, LinesAfterAStepFindTheirPagesMade) {
  if (sanitized())
    GTEST_SKIP() << "the sanitizer's allocator has a heap of its own";
  if (!kernel_populates())
    GTEST_SKIP() << "this kernel makes no pages ahead";
  // 3 MiB in blocks the size of a list line of 40 bytes: within one step,
  // about 770 new pages when each is made at its first touch.
  const size_t block = 80;
  const size_t count = (size_t{3} << 20) / 96;
  std::vector<char *> blocks(count, nullptr);
  heap_taken(size_t{1} << 30);
  long before = minor_faults();
  for (char *&p : blocks) {
    p = static_cast<char *>(malloc(block));
    ASSERT_NE(p, nullptr);
    memset(p, 'x', block);
  }
  long faults = minor_faults() - before;
  for (char *p : blocks)
    free(p);
  EXPECT_LT(faults, 50) << "pages made one fault at a time";
}

} // namespace
