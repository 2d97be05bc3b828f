// Presenting the frame buffer in the window.
//
// Each pass copies the frame buffer's changed rows into the window surface under the screen lock
// and clears their marks; once the lock is given back it pushes only the areas those rows cover
// to the display, and a pass with no changed row pushes nothing. In full screen the picture is
// scaled to fit, its shape kept, with black bars around it: the sharp scaler recomputes, straight
// from the frame buffer, the part of the picture that each band of changed rows shows (the
// picture rows of the band and the picture columns of its changed columns, their filtered
// neighbours included), so the picture built up band by band is the picture scaled whole; at a
// whole scale those are exact blocks of pixels. On Wayland our own buffers have the output's
// scale, so on a HiDPI output the sharp scaler fills them the same way, exact blocks at whole
// scales; where SDL's surface serves instead, SDL draws it into a buffer of the output's scale by
// nearest pixel, so each pixel reaches the compositor as an exact block too. The game never knows.
#include "platform/window/presenter.h"

#include <algorithm>
#include <cstddef>

#include "platform/screen/frame_buffer.h"
#include "platform/screen/screen.h"

namespace pilework {

namespace {

constexpr std::int32_t FrameBufferPitch = ScreenWidth * 4;  // bytes per frame-buffer row

// Lets go of a vector's memory, not only of its elements.
template <typename T>
void release(std::vector<T>& values) {
  values = std::vector<T>();
}

// Hands each band of rows to `use`: a run of rows whose span (`spanOf`) is not empty, with the
// columns of all of them, as rows [first, end) and one span. Stops at the first that fails.
template <typename Spans, typename Use>
bool forEachBand(Spans spanOf, Use use) {
  for (std::int32_t row = 0; row < ScreenHeight;) {
    ColumnSpan columns = spanOf(row);
    if (columns.empty()) {
      ++row;
      continue;
    }
    std::int32_t end = row + 1;
    for (; end < ScreenHeight; ++end) {
      const ColumnSpan span = spanOf(end);
      if (span.empty()) break;
      columns = {std::min(columns.left, span.left), std::max(columns.right, span.right)};
    }
    if (!use(row, end, columns)) return false;
    row = end;
  }
  return true;
}

// The frame buffer's own marks as spans: the columns that changed in a row marked, else none.
ColumnSpan markedColumns(std::int32_t row) {
  return rowChanged(row) ? changedColumns(row) : ColumnSpan{};
}

}  // namespace

bool Presenter::attach(SDL_Window* shownIn) {
  window = shownIn;
  useShared = true;
  useWayland = true;
  ownOnly = false;
  // Where SDL keeps the surface in a texture (Wayland), a HiDPI window's buffer has the output's
  // scale times the surface's pixels and SDL's renderer draws the surface into it: by nearest
  // pixel, whatever the environment asks, so that each pixel becomes an exact block.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "nearest", SDL_HINT_OVERRIDE);
  return renewSurface();
}

bool Presenter::attach(SDL_Window* shownIn, OwnBuffers& buffers) {
  own = &buffers;
  return attachOwnBuffers(shownIn);
}

bool Presenter::attachOwnBuffers(SDL_Window* shownIn) {
  window = shownIn;
  useShared = false;
  useWayland = true;
  ownOnly = true;
  return renewSurface();
}

void Presenter::detach() {
  shared.close();
  useShared = false;
  own->close();
  own = &wayland;
  useWayland = false;
  ownOnly = false;
  surface = nullptr;
  window = nullptr;
  scaled = false;
  surfaceStale = false;
  pushWholeSurface = false;
  release(pushAreas);
  scaler.release();
  release(scaledRow);
}

// Takes the window's surface afresh: black all over, the picture's place for its size, and the
// whole of it to be pushed. The caller marks the rows for copying where it holds the lock.
bool Presenter::renewSurface() {
  // X11's shared image or Wayland buffers of our own where the display allows them; once they
  // fail, SDL's own surface.
  useShared = useShared && shared.open(window);
  if (useShared) {
    useWayland = false;
  } else if (useWayland) {
    useWayland = own->isOpen() ? own->resize(window) : own->open(window);
    // Our surface would cover SDL's.
    if (!useWayland) own->close();
  }
  // A window that only our own buffers may show has no surface of SDL's to fall back on (made
  // without EGL, SDL's would fault).
  if (ownOnly && !useWayland) return false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (useWayland) {
    // Each buffer starts black and is taken as a frame is copied.
    surface = nullptr;
    width = own->width();
    height = own->height();
  } else {
    surface = useShared ? shared.surface() : SDL_GetWindowSurface(window);
    if (surface == nullptr) return false;
    if (SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) return false;
    width = surface->w;
    height = surface->h;
  }
  fieldPlace = fieldView(width, height);
  int windowWidth = 0;
  int windowHeight = 0;
  SDL_GetWindowSize(window, &windowWidth, &windowHeight);
  pointerPlace = fieldView(windowWidth, windowHeight);
  scaled = isScaled(fieldPlace);
  scaler.release();
  release(scaledRow);
  if (scaled) {
    if (!scaler.prepare(ScreenWidth, ScreenHeight, fieldPlace.width, fieldPlace.height)) {
      return false;
    }
    // The scaler writes XRGB with an opaque top byte, right for either of these (our Wayland
    // buffers are XRGB).
    const Uint32 format = useWayland ? Uint32{SDL_PIXELFORMAT_XRGB8888} : surface->format->format;
    if (format != SDL_PIXELFORMAT_XRGB8888 && format != SDL_PIXELFORMAT_ARGB8888) {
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

bool Presenter::surfaceFits() {
  if (useShared) return shared.fits(window);
  if (useWayland) return own->fits(window);
  return SDL_GetWindowSurface(window) == surface;
}

bool Presenter::copyChangedRows() {
  // SDL makes a new surface, and frees the old one, after the window's size changed; our own
  // surfaces follow the window's size (and on Wayland the output's scale) themselves.
  if (surfaceStale || !surfaceFits()) {
    if (!renewSurface()) return false;
    markAllRowsChanged();
  }
  // A pass for input alone finds nothing marked and leaves the surface alone.
  if (!pushWholeSurface && !anyRowChanged()) return false;
  if (useWayland) return copyIntoBuffer();
  if (useShared) shared.awaitServer();
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  // Each run of rows marked changed is copied, and later pushed, as one area.
  const bool copied =
      forEachBand(markedColumns, [this](std::int32_t first, std::int32_t end, ColumnSpan columns) {
        return scaled ? scaleRows(first, end, columns) : copyRows(first, end, columns);
      });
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

// Our Wayland buffers: the frame goes into a buffer that the compositor does not hold, with what
// that buffer lacks from frames it missed, and only the frame's own changes are named. While the
// compositor has not shown the last frame, or holds every buffer, nothing is copied: the marks
// stay, later frames add to them, and the pass that the compositor's word brings shows the newest
// frame whole.
bool Presenter::copyIntoBuffer() {
  surface = own->takeBuffer();
  if (surface == nullptr) return false;
  BufferBook& book = own->book();
  const std::int32_t buffer = own->takenBuffer();
  for (std::int32_t row = 0; row < ScreenHeight; ++row) book.noteChanged(row, markedColumns(row));
  pushAreas.clear();
  const bool copied =
      forEachBand([&book, buffer](std::int32_t row) { return book.staleColumns(buffer, row); },
                  [this](std::int32_t first, std::int32_t end, ColumnSpan columns) {
                    return scaled ? scaleRows(first, end, columns) : copyRows(first, end, columns);
                  });
  pushAreas.clear();
  if (!copied) {
    surfaceStale = true;
    return false;
  }
  book.noteWritten(buffer);
  if (pushWholeSurface) {
    pushAreas.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
  } else {
    forEachBand(markedColumns, [this](std::int32_t first, std::int32_t end, ColumnSpan columns) {
      const SDL_Rect area = areaShowing(first, end, columns);
      if (area.w > 0 && area.h > 0) pushAreas.push_back(area);
      return true;
    });
  }
  clearRowMarks();
  pushWholeSurface = false;
  return !pushAreas.empty();
}

// Frame-buffer rows [first, end) into the same rows of a surface of the frame buffer's size:
// columns `columns` of them, as one area.
bool Presenter::copyRows(std::int32_t first, std::int32_t end, ColumnSpan columns) {
  // The frame buffer's alpha byte means nothing on screen: read as XRGB it becomes opaque in a
  // surface that has alpha. Our Wayland buffers are XRGB, but the compositor need not ignore
  // their top byte: one that copies an opaque surface into its output as it is (weston's
  // software renderer does) would keep the frame buffer's, which drawing clears, and a
  // screenshot or a remote view of that output would find every drawn pixel fully transparent.
  // They are written as ARGB, the same layout, so that the byte is opaque there too, as the
  // scaler writes its own.
  const Uint32 target = useWayland ? Uint32{SDL_PIXELFORMAT_ARGB8888} : surface->format->format;
  if (SDL_ConvertPixels(
          columns.right - columns.left, end - first, SDL_PIXELFORMAT_XRGB8888,
          frameBufferPixels() + static_cast<std::ptrdiff_t>(first) * ScreenWidth + columns.left,
          FrameBufferPitch, target,
          static_cast<Uint8*>(surface->pixels) +
              static_cast<std::ptrdiff_t>(first) * surface->pitch +
              columns.left * surface->format->BytesPerPixel,
          surface->pitch) != 0) {
    return false;
  }
  pushAreas.push_back(areaShowing(first, end, columns));
  return true;
}

// The surface area that frame-buffer rows [first, end), in columns `columns`, show: the same
// area unscaled; scaled, the picture rows and columns that depend on them, their filtered
// neighbours included (empty where a shrunk picture shows none of them).
SDL_Rect Presenter::areaShowing(std::int32_t first, std::int32_t end, ColumnSpan columns) const {
  if (!scaled) return {columns.left, first, columns.right - columns.left, end - first};
  const RowSpan rows = scaler.rowsShowing(first, end);
  const ColumnRange shown = scaler.columnsShowing(columns.left, columns.right);
  if (rows.top >= rows.bottom || shown.left >= shown.right) return {0, 0, 0, 0};
  return {fieldPlace.x + shown.left, fieldPlace.y + rows.top, shown.right - shown.left,
          rows.bottom - rows.top};
}

// The part of the picture that frame-buffer rows [first, end) show, scaled afresh: the picture
// rows of the band and of its filtered neighbours, in the picture columns of `changed` and of
// theirs. Two bands never share a picture row: a row blends at most two
// neighbouring frame-buffer rows, and bands lie at least one unmarked row apart.
bool Presenter::scaleRows(std::int32_t first, std::int32_t end, ColumnSpan changed) {
  const RowSpan rows = scaler.rowsShowing(first, end);
  const ColumnRange columns = scaler.columnsShowing(changed.left, changed.right);
  // Shrunk below 800 x 600, some frame-buffer rows and columns are shown by no picture pixel.
  if (rows.top >= rows.bottom || columns.left >= columns.right) return true;
  const std::int32_t bytesPerPixel = surface->format->BytesPerPixel;
  auto* const pictureStart = static_cast<Uint8*>(surface->pixels) +
                             static_cast<std::ptrdiff_t>(fieldPlace.y) * surface->pitch +
                             static_cast<std::ptrdiff_t>(fieldPlace.x) * bytesPerPixel;
  auto* const target = pictureStart + static_cast<std::ptrdiff_t>(rows.top) * surface->pitch;
  if (scaledRow.empty()) {
    scaler.scaleRows(frameBufferPixels(), rows.top, rows.bottom, columns, target, surface->pitch);
  } else {
    // Any other format gets each row converted.
    for (std::int32_t row = rows.top; row < rows.bottom; ++row) {
      scaler.scaleRows(frameBufferPixels(), row, row + 1, columns, scaledRow.data(),
                       static_cast<std::ptrdiff_t>(scaledRow.size() * 4));
      if (SDL_ConvertPixels(columns.right - columns.left, 1, SDL_PIXELFORMAT_XRGB8888,
                            scaledRow.data() + columns.left, fieldPlace.width * 4,
                            surface->format->format,
                            target + static_cast<std::ptrdiff_t>(row - rows.top) * surface->pitch +
                                static_cast<std::ptrdiff_t>(columns.left) * bytesPerPixel,
                            surface->pitch) != 0) {
        return false;
      }
    }
  }
  pushAreas.push_back({fieldPlace.x + columns.left, fieldPlace.y + rows.top,
                       columns.right - columns.left, rows.bottom - rows.top});
  return true;
}

void Presenter::awaitPush() {
  if (useShared) shared.awaitServer();
  // A failed connection is the display's loss, which the pass finds next.
  if (useWayland) own->dispatch();
}

void Presenter::pushRows() {
  // A failed push leaves the display as it was; the surface is taken afresh and pushed whole.
  if (!pushAreas.empty()) {
    bool pushed = false;
    if (useShared) {
      pushed = shared.push(pushAreas);
    } else if (useWayland) {
      pushed = own->push(pushAreas);
    } else {
      pushed = SDL_UpdateWindowSurfaceRects(window, pushAreas.data(),
                                            static_cast<int>(pushAreas.size())) == 0;
    }
    if (!pushed) surfaceStale = true;
  }
  pushAreas.clear();
}

}  // namespace pilework
