// Presenting the frame buffer in the window.
//
// Each pass copies the frame buffer's changed rows into the window surface under the screen lock
// and clears their marks; once the lock is given back it pushes only the areas those rows cover
// to the display, and a pass with no changed row pushes nothing. In full screen the picture is
// scaled to fit, its shape kept, with black bars around it: each changed row is scaled straight
// from the frame buffer by nearest pixel, and a picture row always shows the same frame-buffer
// row, so the picture built up band by band is the picture scaled whole. The game never knows.
#include "platform/window/presenter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/screen/frame_buffer.h"
#include "platform/screen/screen.h"

namespace pilework {

namespace {

constexpr std::int32_t FrameBufferPitch = ScreenWidth * 4;  // bytes per frame-buffer row

// The source pixel that target pixel `index` of `count` shows when `sourceCount` pixels are
// scaled to `count`: the one under the target pixel's centre, stepped in 16.16 fixed point as
// SDL's own nearest-pixel scaling steps it, so full screen shows exactly the pixels it always has.
std::int32_t nearestSource(std::int32_t index, std::int32_t count, std::int32_t sourceCount) {
  const std::uint64_t step = (std::uint64_t{static_cast<std::uint32_t>(sourceCount)} << 16) /
                             static_cast<std::uint32_t>(count);
  return static_cast<std::int32_t>((step / 2 + static_cast<std::uint64_t>(index) * step) >> 16);
}

// Lets go of a vector's memory, not only of its elements.
template <typename T>
void release(std::vector<T>& values) {
  values = std::vector<T>();
}

}  // namespace

bool Presenter::attach(SDL_Window* shownIn) {
  window = shownIn;
  useShared = true;
  return renewSurface();
}

void Presenter::detach() {
  shared.close();
  useShared = false;
  surface = nullptr;
  window = nullptr;
  scaled = false;
  surfaceStale = false;
  pushWholeSurface = false;
  release(pushAreas);
  release(firstScaledRow);
  release(sourceColumn);
  release(scaledRow);
}

// Takes the window's surface afresh: black all over, the picture's place for its size, and the
// whole of it to be pushed. The caller marks the rows for copying where it holds the lock.
bool Presenter::renewSurface() {
  // X11's shared image where the display allows it; once it fails, SDL's own surface.
  useShared = useShared && shared.open(window);
  surface = useShared ? shared.surface() : SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) return false;
  fieldPlace = fieldView(surface->w, surface->h);
  scaled = isScaled(fieldPlace);
  release(firstScaledRow);
  release(sourceColumn);
  release(scaledRow);
  if (scaled) {
    firstScaledRow.assign(ScreenHeight + 1, fieldPlace.height);
    std::int32_t source = 0;
    for (std::int32_t row = 0; row < fieldPlace.height; ++row) {
      const std::int32_t shown = nearestSource(row, fieldPlace.height, ScreenHeight);
      while (source <= shown) firstScaledRow[static_cast<std::size_t>(source++)] = row;
    }
    sourceColumn.resize(static_cast<std::size_t>(fieldPlace.width));
    for (std::int32_t column = 0; column < fieldPlace.width; ++column) {
      sourceColumn[static_cast<std::size_t>(column)] =
          nearestSource(column, fieldPlace.width, ScreenWidth);
    }
    if (surface->format->format != SDL_PIXELFORMAT_XRGB8888) {
      scaledRow.resize(static_cast<std::size_t>(fieldPlace.width));
    }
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
  // SDL makes a new surface, and frees the old one, after the window's size changed.
  if (surfaceStale ||
      (useShared ? !shared.fits(window) : SDL_GetWindowSurface(window) != surface)) {
    if (!renewSurface()) return false;
    markAllRowsChanged();
  }
  // A pass for input alone finds nothing marked and leaves the surface alone.
  if (!pushWholeSurface && !anyRowChanged()) return false;
  if (useShared) shared.awaitServer();
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  // Each run of rows marked changed is copied, and later pushed, as one area.
  bool copied = true;
  for (std::int32_t row = 0; copied && row < ScreenHeight;) {
    if (!rowChanged(row)) {
      ++row;
      continue;
    }
    std::int32_t end = row + 1;
    while (end < ScreenHeight && rowChanged(end)) ++end;
    copied = scaled ? scaleRows(row, end) : copyRows(row, end);
    row = end;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!copied) {
    // The marks stay; the next pass takes the surface afresh and shows every row again.
    surfaceStale = true;
    pushAreas.clear();
    return false;
  }
  clearRowMarks();
  if (pushWholeSurface) pushAreas.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
  pushWholeSurface = false;
  return !pushAreas.empty();
}

// Frame-buffer rows [first, end) into the same rows of a surface of the frame buffer's size:
// only the columns that changed in any of them, as one area.
bool Presenter::copyRows(std::int32_t first, std::int32_t end) {
  ColumnSpan columns = changedColumns(first);
  for (std::int32_t row = first + 1; row < end; ++row) {
    const ColumnSpan span = changedColumns(row);
    columns = {std::min(columns.left, span.left), std::max(columns.right, span.right)};
  }
  // The frame buffer's alpha byte means nothing on screen: read as XRGB it becomes opaque in a
  // surface that has alpha.
  if (SDL_ConvertPixels(
          columns.right - columns.left, end - first, SDL_PIXELFORMAT_XRGB8888,
          frameBufferPixels() + static_cast<std::ptrdiff_t>(first) * ScreenWidth + columns.left,
          FrameBufferPitch, surface->format->format,
          static_cast<Uint8*>(surface->pixels) +
              static_cast<std::ptrdiff_t>(first) * surface->pitch +
              columns.left * surface->format->BytesPerPixel,
          surface->pitch) != 0) {
    return false;
  }
  pushAreas.push_back({columns.left, first, columns.right - columns.left, end - first});
  return true;
}

// Frame-buffer rows [first, end) scaled into the picture rows that show them.
bool Presenter::scaleRows(std::int32_t first, std::int32_t end) {
  const std::int32_t top = firstScaledRow[static_cast<std::size_t>(first)];
  const std::int32_t bottom = firstScaledRow[static_cast<std::size_t>(end)];
  // Shrunk below 600 rows, some frame-buffer rows are shown by no picture row.
  if (top >= bottom) return true;
  const std::size_t width = sourceColumn.size();
  const std::size_t rowBytes = width * surface->format->BytesPerPixel;
  auto* const pictureStart =
      static_cast<Uint8*>(surface->pixels) +
      static_cast<std::ptrdiff_t>(fieldPlace.y) * surface->pitch +
      static_cast<std::ptrdiff_t>(fieldPlace.x) * surface->format->BytesPerPixel;
  const std::uint32_t* const pixels = frameBufferPixels();
  for (std::int32_t source = first; source < end; ++source) {
    const std::int32_t firstRow = firstScaledRow[static_cast<std::size_t>(source)];
    const std::int32_t endRow = firstScaledRow[static_cast<std::size_t>(source) + 1];
    if (firstRow >= endRow) continue;
    Uint8* const target = pictureStart + static_cast<std::ptrdiff_t>(firstRow) * surface->pitch;
    // A surface of the frame buffer's format takes the scaled row at once; any other gets it
    // converted.
    std::uint32_t* const scaledPixels =
        scaledRow.empty() ? static_cast<std::uint32_t*>(static_cast<void*>(target))
                          : scaledRow.data();
    const std::uint32_t* const sourceRow =
        pixels + static_cast<std::ptrdiff_t>(source) * ScreenWidth;
    for (std::size_t column = 0; column < width; ++column) {
      scaledPixels[column] = sourceRow[sourceColumn[column]];
    }
    if (!scaledRow.empty() &&
        SDL_ConvertPixels(static_cast<int>(width), 1, SDL_PIXELFORMAT_XRGB8888, scaledRow.data(),
                          static_cast<int>(width * 4), surface->format->format, target,
                          surface->pitch) != 0) {
      return false;
    }
    // Further picture rows that show the same frame-buffer row are copies of the first.
    for (std::int32_t row = firstRow + 1; row < endRow; ++row) {
      std::memcpy(pictureStart + static_cast<std::ptrdiff_t>(row) * surface->pitch, target,
                  rowBytes);
    }
  }
  pushAreas.push_back({fieldPlace.x, fieldPlace.y + top, fieldPlace.width, bottom - top});
  return true;
}

void Presenter::awaitPush() {
  if (useShared) shared.awaitServer();
}

void Presenter::pushRows() {
  // A failed push leaves the display as it was; the surface is taken afresh and pushed whole.
  if (!pushAreas.empty()) {
    const bool pushed = useShared
                            ? shared.push(pushAreas)
                            : SDL_UpdateWindowSurfaceRects(window, pushAreas.data(),
                                                           static_cast<int>(pushAreas.size())) == 0;
    if (!pushed) surfaceStale = true;
  }
  pushAreas.clear();
}

}  // namespace pilework
