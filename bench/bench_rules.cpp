// The rules at 50 pieces, on the scene that 10 000 frames of an untouched game leave: every
// piece spawned, fallen and stacked. Run from the folder that holds the four pictures, or with
// PILEWORK_ASSETS naming it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "game/falling.h"
#include "game/frame.h"
#include "game/setup.h"
#include "game/state.h"
#include "game/victory.h"
#include "platform/frame_buffer.h"
#include "platform/key_buffer.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/mouse_state.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace pilework {
namespace {

std::array<Piece, MaxPieces + 1> settledScene{};

// The real pictures on a frame buffer without a window, then 10 000 frames with no pointer in
// the window. Frame 4786 happens to find the assembled picture; the run goes on past it.
void buildSettledScene() {
  // A folder that cannot be entered leaves the pictures missing, which loadPieceImages reports.
  if (const char* assets = std::getenv("PILEWORK_ASSETS")) {
    std::error_code ignored;
    std::filesystem::current_path(assets, ignored);
  }
  openFrameBuffer();
  loadPieceImages();
  resetGame();
  resetRandom();
  resetKeyBuffer();
  resetMouseState();
  for (int frame = 0; frame < 10'000; ++frame) advanceFrame();
  settledScene = pieces;
}

// Each pass starts from the settled scene: left to itself the scene changes, since the resting
// pieces keep gaining speed until they fall through what they rest on.
void StepPieces(benchmark::State& state) {
  while (state.KeepRunning()) {
    pieces = settledScene;
    stepPieces();
    benchmark::DoNotOptimize(pieces);
  }
}
BENCHMARK(StepPieces);

void FindAssembledSetWithoutSet(benchmark::State& state) {
  pieces = settledScene;
  if (findAssembledSet()) state.SkipWithError("the settled scene holds an assembled set");
  while (state.KeepRunning()) benchmark::DoNotOptimize(findAssembledSet());
}
BENCHMARK(FindAssembledSetWithoutSet);

void DrawFrame(benchmark::State& state) {
  pieces = settledScene;
  while (state.KeepRunning()) {
    drawFrame();
    benchmark::DoNotOptimize(frameBufferPixels()[0]);
  }
}
BENCHMARK(DrawFrame);

}  // namespace
}  // namespace pilework

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  pilework::buildSettledScene();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
