// What one whole frame costs in full screen: the presenter scales all 600 rows of the frame
// buffer into a full-screen window's surface, and then also pushes the whole picture to the
// display. bench/full_screen_cpu.sh sets this, once a second, beside the game's own full-screen
// figure. It needs a display (DISPLAY) of the size to measure; the window covers all of it.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/screen/frame_buffer.h"
#include "platform/window/presenter.h"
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

}  // namespace
}  // namespace pilework

BENCHMARK_MAIN();
