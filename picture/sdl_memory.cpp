// SDL's memory functions (sdl_memory.h). A large block is mapped with mapLargeBlock and kept in a
// small table, so that free and realloc know it from the C library's blocks by its address alone.
#include "picture/sdl_memory.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "picture/large_pages.h"

namespace pilework {

namespace {

// The size from which a block is mapped on its own.
constexpr std::size_t LargeBlock = std::size_t{8} << 20;

struct LargeMapping {
  void* block = nullptr;   // null: a free slot
  std::size_t size = 0;    // the bytes asked for
  std::size_t length = 0;  // the bytes mapped
};

// A decode holds one or two large blocks at a time (the surface, and its converted copy).
std::mutex largeMappingsLock;
std::array<LargeMapping, 8> largeMappings;

void* mapLarge(std::size_t size) {
  std::size_t length = 0;
  void* const block = mapLargeBlock(size, length);
  if (block == nullptr) return nullptr;
  const std::lock_guard<std::mutex> hold(largeMappingsLock);
  for (LargeMapping& m : largeMappings) {
    if (m.block == nullptr) {
      m = {block, size, length};
      return block;
    }
  }
  unmapLargeBlock(block, length);
  return nullptr;
}

// The large mapping that starts at `block`, or null.
LargeMapping* findLarge(const void* block) {
  for (LargeMapping& m : largeMappings) {
    if (m.block != nullptr && m.block == block) return &m;
  }
  return nullptr;
}

// Unmaps `block` if it is a large mapping; false when it is not one.
bool unmapLarge(void* block) {
  LargeMapping mapping;
  {
    const std::lock_guard<std::mutex> hold(largeMappingsLock);
    LargeMapping* const m = findLarge(block);
    if (m == nullptr) return false;
    mapping = *m;
    *m = {};
  }
  unmapLargeBlock(mapping.block, mapping.length);
  return true;
}

void* SDLCALL sdlMalloc(std::size_t size) {
  if (size >= LargeBlock) {
    if (void* block = mapLarge(size)) return block;
  }
  return std::malloc(size);
}

void* SDLCALL sdlCalloc(std::size_t count, std::size_t size) {
  // SDL asks for at least one byte, as it does of its own functions.
  count = std::max<std::size_t>(count, 1);
  size = std::max<std::size_t>(size, 1);
  // A fresh mapping reads as zeros.
  if (count >= LargeBlock / size && count <= SIZE_MAX / size) {
    if (void* block = mapLarge(count * size)) return block;
  }
  return std::calloc(count, size);
}

void SDLCALL sdlFree(void* block) {
  if (block != nullptr && !unmapLarge(block)) std::free(block);
}

void* SDLCALL sdlRealloc(void* block, std::size_t size) {
  std::size_t oldSize = 0;
  {
    const std::lock_guard<std::mutex> hold(largeMappingsLock);
    const LargeMapping* const m = findLarge(block);
    // A C library block stays one.
    if (m == nullptr) return std::realloc(block, size);
    oldSize = m->size;
  }
  void* const moved = sdlMalloc(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(oldSize, size));
  sdlFree(block);
  return moved;
}

}  // namespace

void useLargePagesForSdl() {
  static std::once_flag once;
  std::call_once(once, [] { SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree); });
}

}  // namespace pilework
