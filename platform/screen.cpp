#include "platform/screen.h"
namespace pilework {
void lockScreen() {}
void unlockScreen(std::int32_t, std::int32_t) {}
void clearScreen(std::uint32_t) {}
std::int32_t drawImageKeyed(float, float, const Image*) { return 0; }
void printLine(std::string_view) {}
void openFrameBuffer() {}
void closeFrameBuffer() {}
bool screenIsOpen() { return false; }
const std::uint32_t* frameBufferPixels() { return nullptr; }
bool tryLockScreenForWindow(std::int32_t) { return true; }
void releaseScreenForWindow() {}
bool rowChanged(std::int32_t) { return false; }
void clearRowMarks() {}
void markAllRowsChanged() {}
}  // namespace pilework
