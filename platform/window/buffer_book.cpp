// Which Wayland buffer a frame goes into, and what each buffer lacks.
#include "platform/window/buffer_book.h"

#include <algorithm>

namespace pilework {

// Keeps, per buffer and row, one span of columns still to copy: changes widen it in every existing
// buffer, and writing a buffer clears its own. The write counter runs on across a reset, so later
// stamps still rise.
void BufferBook::reset() {
  for (Entry& entry : buffers) entry = Entry{};
  made = 0;
}

std::int32_t BufferBook::nextBuffer() const {
  std::int32_t chosen = -1;
  for (std::int32_t index = 0; index < made; ++index) {
    const Entry& entry = buffers[static_cast<std::size_t>(index)];
    if (entry.held) continue;
    // With stamps 7 (held), 5 and 6, index 2 wins; on a tie the lower index stays.
    if (chosen < 0 || entry.writtenAt > buffers[static_cast<std::size_t>(chosen)].writtenAt) {
      chosen = index;
    }
  }
  if (chosen >= 0) return chosen;
  return made < MostBuffers ? made : -1;
}

void BufferBook::added() {
  if (made >= MostBuffers) return;
  Entry& entry = buffers[static_cast<std::size_t>(made)];
  entry = Entry{};
  entry.stale.fill(ColumnSpan{0, ScreenWidth});
  ++made;
}

void BufferBook::noteChanged(std::int32_t row, ColumnSpan columns) {
  if (columns.empty()) return;
  for (std::int32_t index = 0; index < made; ++index) {
    ColumnSpan& stale =
        buffers[static_cast<std::size_t>(index)].stale[static_cast<std::size_t>(row)];
    // One span covers both changes, so 10-20 and 50-60 become 10-60, and the unchanged columns
    // between are copied too.
    stale = stale.empty() ? columns
                          : ColumnSpan{std::min(stale.left, columns.left),
                                       std::max(stale.right, columns.right)};
  }
}

void BufferBook::noteWritten(std::int32_t buffer) {
  Entry& entry = buffers[static_cast<std::size_t>(buffer)];
  entry.stale.fill(ColumnSpan{});
  // Counting up first makes the first stamp 1, above the 0 of a buffer never written.
  entry.writtenAt = ++writes;
}

}  // namespace pilework
