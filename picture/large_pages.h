// Memory for large pictures in huge pages. A photo decodes to tens of megabytes, and its file is
// several: in 4 KiB pages every 4 KiB of them costs a page fault when it is first written, which
// together come to about a quarter of the decoding's time. Blocks mapped on their own at a 2 MiB
// boundary and offered to the kernel for transparent huge pages take one fault per 2 MiB; where the
// kernel has no huge pages to give, they are ordinary pages and cost what they did.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pilework {

inline constexpr std::size_t HugePage = std::size_t{2} << 20;

// A block of `size` bytes at a 2 MiB boundary, reading as zeros, mapped `length` bytes long (size
// rounded up to whole huge pages); null when it cannot be mapped. On Windows a block of ordinary
// pages of its own (large_pages_windows.cpp).
void* mapLargeBlock(std::size_t size, std::size_t& length);

// Gives back a block of mapLargeBlock with its length.
void unmapLargeBlock(void* block, std::size_t length);

// Bytes that are written before they are read, such as a file's: in huge pages when there are
// a few huge pages' worth, else from the heap, and in neither case cleared first.
class ByteBuffer {
 public:
  explicit ByteBuffer(std::size_t size) : size_(size) {
    // Below two huge pages, a huge page would be mostly spare.
    if (size >= 2 * HugePage) data_ = static_cast<std::uint8_t*>(mapLargeBlock(size, mapped_));
    if (data_ == nullptr) {
      mapped_ = 0;
      heap_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
      data_ = heap_.get();
    }
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer() {
    if (mapped_ > 0) unmapLargeBlock(data_, mapped_);
  }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Keeps only the first `size` bytes (at most size()).
  void shrink(std::size_t size) { size_ = std::min(size, size_); }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the mapping's length; 0 for a heap block
  std::unique_ptr<std::uint8_t[]> heap_;
};

}  // namespace pilework
