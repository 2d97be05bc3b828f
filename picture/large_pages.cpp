// The byte buffer, in a large block of the system's (large_pages_posix.cpp,
// large_pages_windows.cpp) or on the heap.
#include "picture/large_pages.h"

namespace pilework {

ByteBuffer::ByteBuffer(std::size_t size) : size_(size) {
  // Below two huge pages, a huge page would be mostly spare.
  if (size >= 2 * HugePage) data_ = static_cast<std::uint8_t*>(mapLargeBlock(size, mapped_));
  if (data_ == nullptr) {
    mapped_ = 0;
    heap_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    data_ = heap_.get();
  }
}

ByteBuffer::~ByteBuffer() {
  if (mapped_ > 0) unmapLargeBlock(data_, mapped_);
}

}  // namespace pilework
