// The notifier of frames ready to be shown, kept in one lock-free atomic so that any thread,
// even a signal handler, may set it or call it.
#include "platform/screen/frame_notice.h"

#include <atomic>

namespace pilework {

namespace {

std::atomic<FrameNotifier> frameNotifier{nullptr};  // the window layer's, while a window is open
static_assert(std::atomic<FrameNotifier>::is_always_lock_free);

}  // namespace

void setFrameNotifier(FrameNotifier notifier) { frameNotifier.store(notifier); }

void notifyFrameReady() {
  if (const FrameNotifier notifier = frameNotifier.load(); notifier != nullptr) notifier();
}

}  // namespace pilework
