// The rules at 50 pieces, on three kinds of scene: the settled scene that 10 000 frames of an
// untouched game leave (every piece spawned, fallen and stacked); the frames in which the pieces
// of that scene, each lifted to its own height above the screen, fall and stack again, one frame
// per iteration; and the settled scene with one piece carried round a circle, as while the player
// drags it. Each also runs cold, with the caches emptied before every iteration as the game's
// 10 ms pause leaves them. Run from the folder that holds the four pictures, or with
// PILEWORK_ASSETS naming it.
//
// StepPieces, FindAssembledSetWithoutSet and DrawFrame are the hot cases on the settled scene;
// the cases named .../falling, .../carried and ..._cold time the operation alone per iteration.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "game/falling.h"
#include "game/frame.h"
#include "game/setup.h"
#include "game/state.h"
#include "game/victory.h"
#include "platform/input/key_buffer.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/mouse_state.h"
#include "platform/runtime/random.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_lock.h"
#include "timed_iterations.h"

namespace pilework {
namespace {

using PieceTable = std::array<Piece, MaxPieces + 1>;

// One piece table per frame, played in turn, one per iteration.
struct Scenes {
  std::vector<PieceTable> frames;
  std::string label;  // what changes from one frame to the next
};

constexpr std::size_t MovingFrames = 1024;
constexpr double LiftStep = 97.0;    // pixels between the lifts of consecutive slots
constexpr double LiftRange = 800.0;  // the lifts wrap round within this much above the screen
constexpr std::int32_t CarriedSlot = 1;
constexpr double CarriedRadius = 200.0;  // pixels, round the middle of the screen

Scenes settledScenes;
Scenes fallingScenes;
Scenes carriedScenes;

// The pieces whose position differs between two frames.
std::size_t piecesMoved(const PieceTable& before, const PieceTable& now) {
  std::size_t moved = 0;
  for (std::size_t slot = 1; slot < now.size(); ++slot) {
    if (now[slot].x != before[slot].x || now[slot].y != before[slot].y) ++moved;
  }
  return moved;
}

// The length of a sequence and the pieces that move from one frame to the next, on average.
std::string movedLabel(const std::vector<PieceTable>& frames) {
  std::size_t moved = 0;
  for (std::size_t f = 1; f < frames.size(); ++f) moved += piecesMoved(frames[f - 1], frames[f]);
  const double perFrame = static_cast<double>(moved) / static_cast<double>(frames.size() - 1);
  return std::to_string(frames.size()) + " frames, " + std::to_string(perFrame).substr(0, 4) +
         " pieces moved a frame";
}

// The real pictures on a frame buffer without a window, then 10 000 frames with no pointer in
// the window. Frame 4786 happens to find the assembled picture; the run goes on past it.
void buildScenes() {
  // A folder that cannot be entered leaves the pictures missing, which loadPieceImages reports.
  if (const char* assets = std::getenv("PILEWORK_ASSETS")) {
    std::error_code ignored;
    std::filesystem::current_path(assets, ignored);
  }
  openFrameBuffer();
  loadPieceImages();
  resetGame();
  resetRandom();
  {
    const ScreenLockScope windowSide;
    resetKeyBuffer();
    resetMouseState();
  }
  for (int frame = 0; frame < 10'000; ++frame) advanceFrame();
  const PieceTable settled = pieces;
  settledScenes = {{settled}, "settled"};

  // Until the last piece lands: a frame that moves nothing ends the sequence.
  for (std::int32_t slot = 1; slot <= pieceCount; ++slot) {
    Piece& piece = pieces[static_cast<std::size_t>(slot)];
    piece.y -= FloorY + std::fmod(LiftStep * slot, LiftRange);
    piece.speedY = 0.0;
  }
  fallingScenes.frames.push_back(pieces);
  while (fallingScenes.frames.size() < MovingFrames) {
    stepPieces();
    if (piecesMoved(fallingScenes.frames.back(), pieces) == 0) break;
    fallingScenes.frames.push_back(pieces);
  }
  fallingScenes.label = movedLabel(fallingScenes.frames);

  for (std::size_t f = 0; f < MovingFrames; ++f) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(f) / MovingFrames;
    PieceTable frame = settled;
    frame[CarriedSlot].x = 400.0 + CarriedRadius * std::cos(angle);
    frame[CarriedSlot].y = 300.0 + CarriedRadius * std::sin(angle);
    carriedScenes.frames.push_back(frame);
  }
  carriedScenes.label = movedLabel(carriedScenes.frames);
}

// --- Hot, on the settled scene ------------------------------------------------------------------

// Each pass starts from the settled scene: left to itself the scene changes, since the resting
// pieces keep gaining speed until they fall through what they rest on.
void StepPieces(benchmark::State& state) {
  while (state.KeepRunning()) {
    pieces = settledScenes.frames[0];
    stepPieces();
    benchmark::DoNotOptimize(pieces);
  }
}
BENCHMARK(StepPieces);

void FindAssembledSetWithoutSet(benchmark::State& state) {
  pieces = settledScenes.frames[0];
  if (findAssembledSet()) state.SkipWithError("the settled scene holds an assembled set");
  while (state.KeepRunning()) benchmark::DoNotOptimize(findAssembledSet());
}
BENCHMARK(FindAssembledSetWithoutSet);

void DrawFrame(benchmark::State& state) {
  pieces = settledScenes.frames[0];
  while (state.KeepRunning()) {
    drawFrame();
    benchmark::DoNotOptimize(frameBufferPixels()[0]);
  }
}
BENCHMARK(DrawFrame);

// --- One scene per iteration, hot or cold --------------------------------------------------------

using bench::Caches;

// Puts the next frame of `scenes` into the piece table, then empties the caches when cold.
auto nextScene(const Scenes& scenes, Caches caches) {
  return [&scenes, caches, frame = std::size_t{0}]() mutable {
    pieces = scenes.frames[frame++ % scenes.frames.size()];
    if (caches == Caches::Cold) bench::evictCaches();
  };
}

void StepPiecesOn(benchmark::State& state, const Scenes* scenes, Caches caches) {
  bench::timeEachAlone(state, nextScene(*scenes, caches), [] {
    stepPieces();
    benchmark::DoNotOptimize(pieces);
  });
  state.SetLabel(scenes->label);
}

void FindAssembledSetOn(benchmark::State& state, const Scenes* scenes, Caches caches) {
  std::int64_t found = 0;
  bench::timeEachAlone(state, nextScene(*scenes, caches), [&found] {
    const bool assembled = findAssembledSet();
    benchmark::DoNotOptimize(assembled);
    found += assembled ? 1 : 0;
  });
  state.counters["found"] =
      benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
  state.SetLabel(scenes->label);
}

void DrawFrameOn(benchmark::State& state, const Scenes* scenes, Caches caches) {
  bench::timeEachAlone(state, nextScene(*scenes, caches), [] {
    drawFrame();
    benchmark::DoNotOptimize(frameBufferPixels()[0]);
  });
  state.SetLabel(scenes->label);
}

BENCHMARK_CAPTURE(StepPiecesOn, falling, &fallingScenes, Caches::Hot)->UseManualTime();
BENCHMARK_CAPTURE(StepPiecesOn, settled_cold, &settledScenes, Caches::Cold)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);
BENCHMARK_CAPTURE(StepPiecesOn, falling_cold, &fallingScenes, Caches::Cold)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);

BENCHMARK_CAPTURE(FindAssembledSetOn, falling, &fallingScenes, Caches::Hot)->UseManualTime();
BENCHMARK_CAPTURE(FindAssembledSetOn, settled_cold, &settledScenes, Caches::Cold)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);
BENCHMARK_CAPTURE(FindAssembledSetOn, falling_cold, &fallingScenes, Caches::Cold)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);

BENCHMARK_CAPTURE(DrawFrameOn, falling, &fallingScenes, Caches::Hot)->UseManualTime();
BENCHMARK_CAPTURE(DrawFrameOn, carried, &carriedScenes, Caches::Hot)->UseManualTime();
BENCHMARK_CAPTURE(DrawFrameOn, settled_cold, &settledScenes, Caches::Cold)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);
BENCHMARK_CAPTURE(DrawFrameOn, falling_cold, &fallingScenes, Caches::Cold)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);
BENCHMARK_CAPTURE(DrawFrameOn, carried_cold, &carriedScenes, Caches::Cold)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);

}  // namespace
}  // namespace pilework

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  pilework::buildScenes();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
