// The large blocks on Windows: committed pages of their own from VirtualAlloc, which read as
// zeros. Windows gives large pages only to a program with the right to lock memory, which a
// player's game does not have, so these are ordinary pages, each block at a 64 KiB boundary.
#include <windows.h>

#include "picture/large_pages.h"

namespace pilework {

void* mapLargeBlock(std::size_t size, std::size_t& length) {
  length = (size + HugePage - 1) / HugePage * HugePage;
  return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapLargeBlock(void* block, std::size_t /*length*/) { VirtualFree(block, 0, MEM_RELEASE); }

}  // namespace pilework
