// What one whole frame costs in full screen: the presenter scales all 600 rows of the frame
// buffer into a full-screen window's surface, and then also pushes the whole picture to the
// display. bench/full_screen_cpu.sh sets this, once a second, beside the game's own full-screen
// figure. Those two need a display (DISPLAY) of the size to measure; the window covers all of it.
//
// Without a display: the sharp scaler alone on a whole frame, 800 x 600 to 1440 x 1080 (a
// 1920 x 1080 screen) and to 2880 x 2160 (3840 x 2160), each beside a plain memcpy of the
// picture it writes and beside the nearest-pixel scaling that full screen used before; and on
// one band of a piece's size, across the whole width and in the piece's columns alone. Run
// pinned to one core (taskset -c N) to compare them on the same core.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/screen/frame_buffer.h"
#include "platform/window/presenter.h"
#include "platform/window/scaler.h"
#include "platform/window/video_driver.h"

namespace pilework {
namespace {

// A full-screen window with the presenter attached, for the whole run.
Presenter& fullScreenPresenter() {
  static Presenter presenter;
  static SDL_Window* window = nullptr;
  if (window == nullptr) {
    if (!startVideo()) std::abort();
    window = SDL_CreateWindow("scaling", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
                              SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window == nullptr || !presenter.attach(window)) std::abort();
    openFrameBuffer();
    presenter.copyChangedRows();
    presenter.pushRows();
  }
  return presenter;
}

void ScaleWholeFrame(benchmark::State& state) {
  Presenter& presenter = fullScreenPresenter();
  while (state.KeepRunning()) {
    markAllRowsChanged();
    benchmark::DoNotOptimize(presenter.copyChangedRows());
  }
  state.counters["width"] = presenter.view().width;
  state.counters["height"] = presenter.view().height;
}
BENCHMARK(ScaleWholeFrame)->MeasureProcessCPUTime();

void ScaleAndPushWholeFrame(benchmark::State& state) {
  Presenter& presenter = fullScreenPresenter();
  while (state.KeepRunning()) {
    markAllRowsChanged();
    benchmark::DoNotOptimize(presenter.copyChangedRows());
    presenter.pushRows();
  }
}
BENCHMARK(ScaleAndPushWholeFrame)->MeasureProcessCPUTime();

// A frame of varied pixels, the same for every benchmark.
const std::vector<std::uint32_t>& sourceFrame() {
  static const std::vector<std::uint32_t> frame = [] {
    std::vector<std::uint32_t> pixels(800 * 600);
    std::uint32_t value = 12345;
    for (std::uint32_t& pixel : pixels) pixel = value = value * 1664525u + 1013904223u;
    return pixels;
  }();
  return frame;
}

void SharpScale(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  SharpScaler scaler;
  if (!scaler.prepare(800, 600, width, height)) std::abort();
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height));
  for (auto _ : state) {
    scaler.scaleRows(sourceFrame().data(), 0, height, picture.data(), std::ptrdiff_t{width} * 4);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(SharpScale)->Args({1440, 1080})->Args({2880, 2160});

// What one carried piece's frame costs the scaler: the picture rows that a band of 100 frame
// buffer rows shows, across the whole picture's width (0) or only in the picture columns that
// 100 changed columns show (1), as full screen scales a band now.
void SharpScaleBand(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  SharpScaler scaler;
  if (!scaler.prepare(800, 600, width, height)) std::abort();
  const RowSpan rows = scaler.rowsShowing(250, 350);
  const ColumnRange columns =
      state.range(2) != 0 ? scaler.columnsShowing(350, 450) : ColumnRange{0, width};
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height));
  for (auto _ : state) {
    scaler.scaleRows(sourceFrame().data(), rows.top, rows.bottom, columns,
                     picture.data() + std::ptrdiff_t{rows.top} * width, std::ptrdiff_t{width} * 4);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(SharpScaleBand)->Args({1440, 1080, 0})->Args({1440, 1080, 1});

// The memcpy of the picture that SharpScale writes.
void CopyPicture(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0) * state.range(1));
  std::vector<std::uint32_t> from(size, 0x00808080u);
  std::vector<std::uint32_t> to(size);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(CopyPicture)->Args({1440, 1080})->Args({2880, 2160});

// Full screen's scaling before the sharp scaler: each picture row the frame-buffer row under its
// centre, each pixel likewise, in SDL's 16.16 steps, and a row that repeats the one above copied.
void NearestScale(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const auto nearest = [](std::uint32_t index, std::uint32_t count, std::uint32_t sourceCount) {
    const std::uint64_t step = (std::uint64_t{sourceCount} << 16) / count;
    return static_cast<std::uint32_t>((step / 2 + index * step) >> 16);
  };
  std::vector<std::uint32_t> columns(width);
  for (std::uint32_t x = 0; x < width; ++x) columns[x] = nearest(x, width, 800);
  std::vector<std::uint32_t> picture(std::size_t{width} * height);
  const std::uint32_t* const source = sourceFrame().data();
  for (auto _ : state) {
    std::uint32_t shown = ~0u;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint32_t* const row = picture.data() + std::size_t{y} * width;
      const std::uint32_t sourceRow = nearest(y, height, 600);
      if (sourceRow == shown) {
        std::memcpy(row, row - width, std::size_t{width} * 4);
        continue;
      }
      shown = sourceRow;
      const std::uint32_t* const from = source + std::size_t{sourceRow} * 800;
      for (std::uint32_t x = 0; x < width; ++x) row[x] = from[columns[x]];
    }
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(NearestScale)->Args({1440, 1080})->Args({2880, 2160});

}  // namespace
}  // namespace pilework

BENCHMARK_MAIN();
