// The bookkeeping of the presenter's own Wayland buffers: which one the next frame is written
// into, and what each must take from the frame buffer before it shows the frame again.
//
// A buffer that the compositor holds (attached, not yet released) is never written. Each buffer
// keeps, row by row of the frame buffer, the columns that changed since it was last written: a
// frame is written into a free buffer as those columns and the frame's own changes, so the buffer
// comes out equal to the frame buffer, while the compositor is told of the frame's own changes
// alone (what differs from the buffer shown before it). Pure bookkeeping: no Wayland call, so
// tests can play a compositor that holds and releases buffers. Only the window thread uses it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen/frame_buffer.h"
#include "platform/screen/screen.h"

namespace pilework {

class BufferBook {
 public:
  // At most this many buffers of one size: two take turns, a third when the compositor holds both.
  static constexpr std::int32_t MostBuffers = 3;

  // No buffer exists (a new size): each one made from now on starts black.
  void reset();

  // How many buffers exist; they are numbered 0 to count() - 1.
  std::int32_t count() const { return made; }

  // The buffer the next frame is written into: of the free ones, the one written last (it has the
  // least to take), or count() when all are held and another may still be made (the caller then
  // makes it and calls added()); -1 when all MostBuffers are held.
  std::int32_t nextBuffer() const;

  // A new buffer exists, black: every column of every row is to be written into it.
  void added();

  // Columns of frame-buffer `row` changed since the last frame written: every buffer takes them.
  void noteChanged(std::int32_t row, ColumnSpan columns);

  // The columns of `row` that `buffer` must take before it shows the frame buffer; empty when it
  // has the row already.
  ColumnSpan staleColumns(std::int32_t buffer, std::int32_t row) const {
    return buffers[static_cast<std::size_t>(buffer)].stale[static_cast<std::size_t>(row)];
  }

  // `buffer` was written: it equals the frame buffer.
  void noteWritten(std::int32_t buffer);

  // `buffer` was attached and committed: the compositor holds it until it releases it.
  void noteAttached(std::int32_t buffer) { buffers[static_cast<std::size_t>(buffer)].held = true; }
  void noteReleased(std::int32_t buffer) { buffers[static_cast<std::size_t>(buffer)].held = false; }
  bool held(std::int32_t buffer) const { return buffers[static_cast<std::size_t>(buffer)].held; }

 private:
  struct Entry {
    bool held = false;            // the compositor may read it
    std::uint64_t writtenAt = 0;  // the write count when it was last written (0: never)
    std::array<ColumnSpan, ScreenHeight> stale{};  // per row, the columns it lacks
  };

  std::array<Entry, MostBuffers> buffers{};
  std::int32_t made = 0;     // buffers that exist
  std::uint64_t writes = 0;  // frames written so far (64 bits: never wraps in a run)
};

}  // namespace pilework
