// Decoding straight from an open file on POSIX: an SDL stream that reads the file with pread at
// an offset of its own, through a buffer of its own, as the decoders read in small pieces. The
// Windows game reads the file into memory and decodes that (decode.cpp).
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/decode_stream.h"

namespace pilework {

namespace {

// An SDL stream over an open file, read with pread at its own offset through a buffer of its
// own, as the decoders read in small pieces.
class FileStream {
 public:
  FileStream(int descriptor, std::uint64_t size)
      : descriptor_(descriptor), size_(static_cast<Sint64>(size)), buffer_(BufferBytes) {}

  static SDL_RWops* open(int descriptor, std::uint64_t fileSize) {
    SDL_RWops* const stream = SDL_AllocRW();
    if (stream == nullptr) return nullptr;
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->hidden.unknown.data1 = new FileStream(descriptor, fileSize);
    stream->size = [](SDL_RWops* s) { return of(s).size_; };
    stream->seek = [](SDL_RWops* s, Sint64 offset, int whence) {
      return of(s).seek(offset, whence);
    };
    stream->read = [](SDL_RWops* s, void* out, std::size_t itemSize, std::size_t count) {
      return of(s).read(static_cast<std::uint8_t*>(out), itemSize, count);
    };
    stream->write = [](SDL_RWops*, const void*, std::size_t, std::size_t) {
      return std::size_t{0};
    };
    stream->close = [](SDL_RWops* s) {
      delete &of(s);
      SDL_FreeRW(s);
      return 0;
    };
    return stream;
  }

 private:
  static constexpr std::size_t BufferBytes = std::size_t{256} << 10;

  static FileStream& of(SDL_RWops* stream) {
    return *static_cast<FileStream*>(stream->hidden.unknown.data1);
  }

  Sint64 seek(Sint64 offset, int whence) {
    const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? position_ : size_;
    if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > INT64_MAX - base)) {
      return SDL_SetError("seek out of the file");
    }
    position_ = base + offset;
    return position_;
  }

  std::size_t read(std::uint8_t* out, std::size_t size, std::size_t count) {
    if (size == 0 || count > SIZE_MAX / size) return 0;
    std::size_t wanted = size * count;
    std::size_t done = 0;
    while (wanted > 0 && position_ < size_) {
      if (position_ < bufferStart_ || position_ >= bufferStart_ + static_cast<Sint64>(buffered_)) {
        if (!fill()) break;
      }
      const auto at = static_cast<std::size_t>(position_ - bufferStart_);
      const std::size_t n = std::min(wanted, buffered_ - at);
      std::memcpy(out + done, buffer_.data() + at, n);
      done += n;
      wanted -= n;
      position_ += static_cast<Sint64>(n);
    }
    return done / size;
  }

  bool fill() {
    ssize_t got = -1;
    do {
      got = pread(descriptor_, buffer_.data(), buffer_.size(), position_);
    } while (got < 0 && errno == EINTR);
    bufferStart_ = position_;
    buffered_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return buffered_ > 0;
  }

  int descriptor_;
  Sint64 size_;
  Sint64 position_ = 0;
  std::vector<std::uint8_t> buffer_;
  Sint64 bufferStart_ = 0;  // the file offset of the buffer's first byte
  std::size_t buffered_ = 0;
};

}  // namespace

std::unique_ptr<DecodedPicture> decodePictureFile(int descriptor, std::uint64_t size,
                                                  const PictureHeader& header) {
  return decodeStream(FileStream::open(descriptor, size), header);
}

}  // namespace pilework
