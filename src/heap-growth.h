// The heap made ready ahead of many small blocks.
#ifndef HEAP_GROWTH_H
#define HEAP_GROWTH_H

#include <cstddef>

// About `bytes` of the heap went to small blocks (a list's lines), and more
// are coming: the pages for them are made ahead in steps, a step in one
// call.
void heap_taken(size_t bytes);

#endif
