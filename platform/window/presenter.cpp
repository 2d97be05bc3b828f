// Presenting the frame buffer in the window.
//
// Each pass copies the frame buffer's changed rows into the window surface under the screen lock,
// clears their marks, and pushes them to the display once the lock is given back. Where the
// window's surface has the frame buffer's layout the frame buffer lives in it instead, and the
// push then happens under the lock. In full screen the picture is scaled to fit, its shape kept,
// with black bars around it; the game never knows.
#include "platform/window/presenter.h"

#include <algorithm>
#include <cstddef>

#include "platform/frame_buffer.h"
#include "platform/screen.h"
#include "platform/screen_lock.h"

namespace pilework {

namespace {

constexpr std::int32_t FrameBufferPitch = ScreenWidth * 4;  // bytes per frame-buffer row
// How long the take-back waits for the screen lock when the presenter lets go of the surface.
constexpr std::int32_t LockWaitMilliseconds = 10;

}  // namespace

bool Presenter::attach(SDL_Window* shownIn) {
  window = shownIn;
  return renewSurface();
}

void Presenter::detach() {
  // The surface's memory goes with the window. A game thread that holds the lock for good (it
  // failed while drawing) draws no more, and the lent buffer is left to it.
  if (lent && tryTakeScreenLevel(LockWaitMilliseconds)) {
    takeBackFrameBuffer();
    giveBackScreenLevel();
  }
  lent = false;
  picture.reset();
  surface = nullptr;
  window = nullptr;
}

// Takes the window's surface afresh: black all over, the picture's place for its size, and the
// whole of it to be pushed. The caller marks the rows for copying where it holds the lock.
bool Presenter::renewSurface() {
  surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) return false;
  fieldPlace = fieldView(surface->w, surface->h);
  scaled = isScaled(fieldPlace);
  if (scaled && !picture) {
    picture.reset(SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, ScreenDepth,
                                                 SDL_PIXELFORMAT_XRGB8888));
    if (!picture) return false;
  }
  surfaceStale = false;
  pushWholeSurface = true;
  return true;
}

void Presenter::repaintAll() {
  markAllRowsChanged();
  pushWholeSurface = true;
}

bool Presenter::copyChangedRows() {
  // Taking the surface afresh frees the old one, so a lent frame buffer comes back first; and
  // while it is lent, only events and failed pushes tell that the surface is stale.
  if (surfaceStale || (!lent && SDL_GetWindowSurface(window) != surface)) {
    if (lent) takeBackFrameBuffer();
    lent = false;
    if (!renewSurface()) return false;
    markAllRowsChanged();
  }
  if (!lent && canLend()) {
    lendFrameBuffer(static_cast<std::uint32_t*>(surface->pixels));
    lent = true;
  }
  // The runs of rows marked changed, each to be pushed as one area.
  for (std::int32_t row = 0; row < ScreenHeight;) {
    if (!rowChanged(row)) {
      ++row;
      continue;
    }
    std::int32_t end = row + 1;
    while (end < ScreenHeight && rowChanged(end)) ++end;
    copiedSpans.push_back({row, end});
    row = end;
  }
  // Drawn into the surface itself: nothing to copy.
  if (lent) {
    clearRowMarks();
    return true;
  }
  SDL_Surface* target = scaled ? picture.get() : surface;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
    copiedSpans.clear();
    return false;
  }
  const std::uint32_t* pixels = frameBufferPixels();
  auto* targetBytes = static_cast<Uint8*>(target->pixels);
  // The frame buffer's alpha byte means nothing on screen: read as XRGB it becomes opaque in a
  // surface that has alpha. A span that fails to convert is not pushed.
  std::erase_if(copiedSpans, [&](const RowSpan& span) {
    return SDL_ConvertPixels(ScreenWidth, span.end - span.first, SDL_PIXELFORMAT_XRGB8888,
                             pixels + static_cast<std::ptrdiff_t>(span.first) * ScreenWidth,
                             FrameBufferPitch, target->format->format,
                             targetBytes + static_cast<std::ptrdiff_t>(span.first) * target->pitch,
                             target->pitch) != 0;
  });
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  clearRowMarks();
  return true;
}

// The frame buffer can live in the surface itself when the picture is shown 1:1 in a surface of
// the frame buffer's own layout.
bool Presenter::canLend() const {
  return surface != nullptr && !scaled && !SDL_MUSTLOCK(surface) &&
         surface->format->format == SDL_PIXELFORMAT_XRGB8888 && surface->w == ScreenWidth &&
         surface->h == ScreenHeight && surface->pitch == FrameBufferPitch;
}

void Presenter::pushRows() {
  pushRects.clear();
  if (pushWholeSurface) pushRects.push_back({0, 0, surface->w, surface->h});
  for (const RowSpan& span : copiedSpans) {
    SDL_Rect area{0, span.first, ScreenWidth, span.end - span.first};
    if (scaled) {
      const std::int64_t top =
          fieldPlace.y + std::int64_t{span.first} * fieldPlace.height / ScreenHeight;
      const std::int64_t bottom =
          fieldPlace.y + std::int64_t{span.end} * fieldPlace.height / ScreenHeight;
      if (bottom <= top) continue;
      SDL_Rect source = area;
      area = {fieldPlace.x, clampToInt32(top), fieldPlace.width, clampToInt32(bottom - top)};
      SDL_Rect blitArea = area;  // SDL_BlitScaled clips its target rectangle in place
      if (SDL_BlitScaled(picture.get(), &source, surface, &blitArea) != 0) continue;
    }
    if (!pushWholeSurface) pushRects.push_back(area);
  }
  copiedSpans.clear();
  pushWholeSurface = false;
  if (pushRects.empty()) return;
  // A failed push leaves the display as it was; the surface is taken afresh and pushed whole.
  if (SDL_UpdateWindowSurfaceRects(window, pushRects.data(), static_cast<int>(pushRects.size())) !=
      0) {
    surfaceStale = true;
  }
}

}  // namespace pilework
