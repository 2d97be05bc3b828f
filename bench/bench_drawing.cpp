// The drawing operations of a frame: the keyed copy of the four piece pictures beside SDL's own
// colour-keyed blit (plain and run-length accelerated) of the same pictures at the same places,
// and the screen clear beside a memset of a buffer of the same size; each copy and the clear
// also cold, with the caches emptied before every iteration. Then whole frames as the game draws
// them (lock, clear, one keyed copy per piece, unlock) of 10 and 50 pieces: standing still, all
// falling, and one carried round a circle, hot and cold.
//
// The pictures are made here: quarters of a jigsaw, each with two knobs or two sockets where it
// meets its neighbours and the key colour around the knobs and in the sockets.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/piece_kinds.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/image.h"
#include "platform/screen/screen.h"
#include "timed_iterations.h"

namespace pilework {
namespace {

enum class Edge { Flat, Knob, Socket };

struct PictureShape {
  const char* fileName;  // the game's picture of this size
  std::int32_t width, height;
  Edge top, right, bottom, left;
};

// A picture of the size of `kind`'s, with these edges.
constexpr PictureShape shapeOf(PieceKind kind, Edge top, Edge right, Edge bottom, Edge left) {
  const PieceImageFile& file = pieceImageFile(kind);
  return {file.fileName, file.width, file.height, top, right, bottom, left};
}

// The four quarters; every knob meets its neighbour's socket.
constexpr std::array<PictureShape, KindCount> Shapes = {{
    shapeOf(BottomLeft, Edge::Knob, Edge::Knob, Edge::Flat, Edge::Flat),
    shapeOf(BottomRight, Edge::Socket, Edge::Flat, Edge::Flat, Edge::Socket),
    shapeOf(TopLeft, Edge::Flat, Edge::Socket, Edge::Socket, Edge::Flat),
    shapeOf(TopRight, Edge::Flat, Edge::Flat, Edge::Knob, Edge::Knob),
}};

constexpr std::int32_t KnobMargin = 16;  // room outside the body for a knob
constexpr std::int32_t KnobRadius = 10;
constexpr std::int32_t KnobShift = 5;  // knob centre outside, socket centre inside the body edge

bool inCircle(std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= KnobRadius * KnobRadius;
}

std::vector<std::uint32_t> piecePixels(const PictureShape& shape) {
  const std::int32_t w = shape.width;
  const std::int32_t h = shape.height;
  const std::int32_t left = shape.left == Edge::Knob ? KnobMargin : 0;
  const std::int32_t top = shape.top == Edge::Knob ? KnobMargin : 0;
  const std::int32_t right = shape.right == Edge::Knob ? w - KnobMargin : w;
  const std::int32_t bottom = shape.bottom == Edge::Knob ? h - KnobMargin : h;
  const std::int32_t midX = (left + right) / 2;
  const std::int32_t midY = (top + bottom) / 2;
  // Centre of the circle on each side, and whether it adds (knob) or removes (socket) pixels.
  struct Joint {
    Edge edge;
    std::int32_t cx, cy;
  };
  const Joint joints[] = {
      {shape.top, midX, shape.top == Edge::Knob ? top - KnobShift : top + KnobShift},
      {shape.right, shape.right == Edge::Knob ? right + KnobShift : right - KnobShift, midY},
      {shape.bottom, midX, shape.bottom == Edge::Knob ? bottom + KnobShift : bottom - KnobShift},
      {shape.left, shape.left == Edge::Knob ? left - KnobShift : left + KnobShift, midY},
  };
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      bool opaque = x >= left && x < right && y >= top && y < bottom;
      for (const Joint& joint : joints) {
        if (joint.edge == Edge::Flat || !inCircle(x, y, joint.cx, joint.cy)) continue;
        opaque = joint.edge == Edge::Knob;
      }
      const auto red = static_cast<std::uint32_t>(x * 255 / w);
      const auto green = static_cast<std::uint32_t>(y * 255 / h);
      pixels[static_cast<std::size_t>(y * w + x)] =
          opaque ? 0xFF000000u | red << 16 | green << 8 | 0x40u : 0xFF000000u | KeyColour;
    }
  }
  return pixels;
}

// Places inside the screen where every benchmark draws, in turn.
constexpr std::array<std::array<std::int32_t, 2>, 8> Places = {
    {{12, 40}, {300, 200}, {650, 420}, {90, 440}, {505, 33}, {233, 310}, {670, 120}, {400, 400}}};

struct SdlSurface {
  SDL_Surface* surface = nullptr;
  SdlSurface() = default;
  explicit SdlSurface(SDL_Surface* s) : surface(s) {}
  SdlSurface(const SdlSurface&) = delete;
  SdlSurface& operator=(const SdlSurface&) = delete;
  ~SdlSurface() { SDL_FreeSurface(surface); }
};

// Everything the benchmarks share, made once.
struct Pictures {
  std::array<const Image*, 4> images{};
  std::array<SdlSurface, 4> keyed;
  std::array<SdlSurface, 4> keyedRle;
  SdlSurface target;
  const char* error = nullptr;

  Pictures() {
    openFrameBuffer();
    target.surface =
        SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (target.surface == nullptr) {
      error = "SDL could not make the target surface";
      return;
    }
    for (std::size_t i = 0; i < Shapes.size(); ++i) {
      const std::vector<std::uint32_t> pixels = piecePixels(Shapes[i]);
      Image* image = createImage(Shapes[i].width, Shapes[i].height, 0, 0, KeyColourFill);
      if (image == nullptr) {
        error = "createImage failed";
        return;
      }
      for (std::int32_t row = 0; row < Shapes[i].height; ++row) {
        const auto width = static_cast<std::size_t>(Shapes[i].width);
        if (!image->writeRow(
                static_cast<std::uint32_t>(row),
                std::span(pixels).subspan(static_cast<std::size_t>(row) * width, width))) {
          error = "no memory for a picture's opaque runs";
          return;
        }
      }
      images[i] = image;
      keyed[i].surface = sdlSurfaceOf(Shapes[i], pixels, false);
      keyedRle[i].surface = sdlSurfaceOf(Shapes[i], pixels, true);
      if (keyed[i].surface == nullptr || keyedRle[i].surface == nullptr) {
        error = "SDL could not make a picture surface";
        return;
      }
      if (!sameResult(i)) {
        error = "the keyed copy and SDL's blit draw different pixels";
        return;
      }
    }
  }

  static SDL_Surface* sdlSurfaceOf(const PictureShape& shape,
                                   const std::vector<std::uint32_t>& pixels, bool rle) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, shape.width, shape.height, 32, SDL_PIXELFORMAT_RGB888);
    if (surface == nullptr) return nullptr;
    // SDL's run-length encoder compares the whole word with the key, unused byte included, so
    // the SDL copies carry the same colours with that byte zero.
    for (std::int32_t y = 0; y < shape.height; ++y) {
      auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
      for (std::int32_t x = 0; x < shape.width; ++x) {
        const std::uint32_t colour =
            pixels[static_cast<std::size_t>(y * shape.width + x)] & 0xFFFFFFu;
        std::memcpy(row + x * 4, &colour, 4);
      }
    }
    if (SDL_SetColorKey(surface, SDL_TRUE, KeyColour) != 0 ||
        SDL_SetSurfaceRLE(surface, rle ? 1 : 0) != 0) {
      SDL_FreeSurface(surface);
      return nullptr;
    }
    return surface;
  }

  // Draws picture i both ways onto black and compares the colours; this also makes SDL encode
  // the run-length surfaces before any timing.
  bool sameResult(std::size_t i) {
    clearScreen(OmittedArgument);
    SDL_FillRect(target.surface, nullptr, 0);
    SDL_Rect place{Places[0][0], Places[0][1], 0, 0};
    if (drawImageKeyed(static_cast<float>(place.x), static_cast<float>(place.y), images[i]) != 0 ||
        SDL_BlitSurface(keyed[i].surface, nullptr, target.surface, &place) != 0) {
      return false;
    }
    place = SDL_Rect{Places[0][0], Places[0][1], 0, 0};
    SdlSurface rleTarget(
        SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 32, SDL_PIXELFORMAT_RGB888));
    if (rleTarget.surface == nullptr ||
        SDL_BlitSurface(keyedRle[i].surface, nullptr, rleTarget.surface, &place) != 0) {
      return false;
    }
    for (std::int32_t y = 0; y < ScreenHeight; ++y) {
      for (std::int32_t x = 0; x < ScreenWidth; ++x) {
        const std::uint32_t ours = frameBufferPixels()[y * ScreenWidth + x] & 0xFFFFFFu;
        for (const SDL_Surface* s : {target.surface, rleTarget.surface}) {
          std::uint32_t theirs;
          std::memcpy(&theirs, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4,
                      4);
          if ((theirs & 0xFFFFFFu) != ours) return false;
        }
      }
    }
    return true;
  }
};

Pictures& pictures() {
  static Pictures shared;
  return shared;
}

// "bl 122x133": the picture's file name without ".bmp", and its size.
void labelPicture(benchmark::State& state) {
  const PictureShape& shape = Shapes[static_cast<std::size_t>(state.range(0))];
  const std::string_view file = shape.fileName;
  state.SetLabel(std::string(file.substr(0, file.find('.'))) + " " + std::to_string(shape.width) +
                 "x" + std::to_string(shape.height));
}

void BM_DrawImageKeyed(benchmark::State& state) {
  Pictures& p = pictures();
  if (p.error != nullptr) return state.SkipWithError(p.error);
  const Image* image = p.images[static_cast<std::size_t>(state.range(0))];
  std::size_t n = 0;
  // The game draws its pieces under the lock that it holds for the whole frame.
  lockScreen();
  while (state.KeepRunning()) {
    const auto& place = Places[n++ % Places.size()];
    benchmark::DoNotOptimize(
        drawImageKeyed(static_cast<float>(place[0]), static_cast<float>(place[1]), image));
    benchmark::ClobberMemory();
  }
  unlockScreen(-1, -1);
  labelPicture(state);
}

void blitLoop(benchmark::State& state, SDL_Surface* source, SDL_Surface* target) {
  std::size_t n = 0;
  while (state.KeepRunning()) {
    const auto& place = Places[n++ % Places.size()];
    SDL_Rect rect{place[0], place[1], 0, 0};
    benchmark::DoNotOptimize(SDL_BlitSurface(source, nullptr, target, &rect));
    benchmark::ClobberMemory();
  }
  labelPicture(state);
}

void BM_SdlColourKeyBlit(benchmark::State& state) {
  Pictures& p = pictures();
  if (p.error != nullptr) return state.SkipWithError(p.error);
  blitLoop(state, p.keyed[static_cast<std::size_t>(state.range(0))].surface, p.target.surface);
}

void BM_SdlColourKeyBlitRle(benchmark::State& state) {
  Pictures& p = pictures();
  if (p.error != nullptr) return state.SkipWithError(p.error);
  blitLoop(state, p.keyedRle[static_cast<std::size_t>(state.range(0))].surface, p.target.surface);
}

void BM_ClearScreen(benchmark::State& state) {
  pictures();
  while (state.KeepRunning()) {
    clearScreen(OmittedArgument);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ScreenWidth *
                          ScreenHeight * 4);
}

void BM_MemsetOfFrameBufferSize(benchmark::State& state) {
  std::vector<std::uint32_t> buffer(static_cast<std::size_t>(ScreenWidth) * ScreenHeight);
  while (state.KeepRunning()) {
    std::memset(buffer.data(), 0, buffer.size() * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ScreenWidth *
                          ScreenHeight * 4);
}

void BM_DrawImageKeyedCold(benchmark::State& state) {
  Pictures& p = pictures();
  if (p.error != nullptr) return state.SkipWithError(p.error);
  const Image* image = p.images[static_cast<std::size_t>(state.range(0))];
  std::size_t n = 0;
  lockScreen();
  bench::timeEachAlone(state, bench::evictCaches, [&] {
    const auto& place = Places[n++ % Places.size()];
    benchmark::DoNotOptimize(
        drawImageKeyed(static_cast<float>(place[0]), static_cast<float>(place[1]), image));
    benchmark::ClobberMemory();
  });
  unlockScreen(-1, -1);
  labelPicture(state);
}

void BM_ClearScreenCold(benchmark::State& state) {
  pictures();
  bench::timeEachAlone(state, bench::evictCaches, [] {
    clearScreen(OmittedArgument);
    benchmark::ClobberMemory();
  });
}

// --- Whole frames ------------------------------------------------------------------------------

struct ScenePiece {
  std::size_t picture;
  float x, y;
  float speed;  // pixels a frame downward, in the falling scene
};

// How the pieces move from one frame to the next.
enum class Motion { Still, Falling, Carried };

constexpr float FallTop = -160.0f;  // a fallen piece comes back in here, wholly above the screen
constexpr float CarriedRadius = 200.0f;
constexpr std::size_t CarriedTurnFrames = 1024;  // frames for one round of the carried piece

// `count` pieces spread over the screen, overlapping as on a crowded playfield.
std::vector<ScenePiece> spreadPieces(std::int64_t count) {
  std::vector<ScenePiece> scene;
  for (std::int64_t i = 0; i < count; ++i) {
    scene.push_back({static_cast<std::size_t>(i % 4), static_cast<float>(i * 151 % 680),
                     static_cast<float>(40 + i * 89 % 440), static_cast<float>(1 + i % 7)});
  }
  return scene;
}

void moveScene(std::vector<ScenePiece>& scene, Motion motion, std::size_t frame) {
  switch (motion) {
    case Motion::Still:
      break;
    case Motion::Falling:
      for (ScenePiece& piece : scene) {
        piece.y += piece.speed;
        if (piece.y > static_cast<float>(ScreenHeight)) piece.y = FallTop;
      }
      break;
    case Motion::Carried: {
      const double angle = 2.0 * std::numbers::pi * static_cast<double>(frame % CarriedTurnFrames) /
                           CarriedTurnFrames;
      scene.front().x = 400.0f + CarriedRadius * static_cast<float>(std::cos(angle));
      scene.front().y = 300.0f + CarriedRadius * static_cast<float>(std::sin(angle));
      break;
    }
  }
}

// One frame the way the game draws it; the scene moves before each frame, untimed.
void BM_Frame(benchmark::State& state, Motion motion, bench::Caches caches) {
  Pictures& p = pictures();
  if (p.error != nullptr) return state.SkipWithError(p.error);
  std::vector<ScenePiece> scene = spreadPieces(state.range(0));
  std::size_t frame = 0;
  const auto prepare = [&] {
    moveScene(scene, motion, frame++);
    if (caches == bench::Caches::Cold) bench::evictCaches();
  };
  bench::timeEachAlone(state, prepare, [&] {
    lockScreen();
    clearScreen(OmittedArgument);
    for (const ScenePiece& piece : scene) {
      benchmark::DoNotOptimize(drawImageKeyed(piece.x, piece.y, p.images[piece.picture]));
    }
    unlockScreen(-1, -1);
    benchmark::DoNotOptimize(frameBufferPixels()[0]);
  });
}

// Pictures side by side: for each one, ours, SDL's plain keyed blit and its run-length blit.
void pictureArguments(benchmark::internal::Benchmark* b) { b->DenseRange(0, 3); }

void pieceCounts(benchmark::internal::Benchmark* b) { b->Arg(10)->Arg(50); }

BENCHMARK(BM_DrawImageKeyed)->Apply(pictureArguments);
BENCHMARK(BM_SdlColourKeyBlit)->Apply(pictureArguments);
BENCHMARK(BM_SdlColourKeyBlitRle)->Apply(pictureArguments);
BENCHMARK(BM_ClearScreen);
BENCHMARK(BM_MemsetOfFrameBufferSize);
BENCHMARK(BM_DrawImageKeyedCold)
    ->Apply(pictureArguments)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);
BENCHMARK(BM_ClearScreenCold)->UseManualTime()->Iterations(bench::ColdIterations);

BENCHMARK_CAPTURE(BM_Frame, still, Motion::Still, bench::Caches::Hot)
    ->Apply(pieceCounts)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Frame, falling, Motion::Falling, bench::Caches::Hot)
    ->Apply(pieceCounts)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Frame, carried, Motion::Carried, bench::Caches::Hot)
    ->Apply(pieceCounts)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Frame, still_cold, Motion::Still, bench::Caches::Cold)
    ->Apply(pieceCounts)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);
BENCHMARK_CAPTURE(BM_Frame, falling_cold, Motion::Falling, bench::Caches::Cold)
    ->Apply(pieceCounts)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);
BENCHMARK_CAPTURE(BM_Frame, carried_cold, Motion::Carried, bench::Caches::Cold)
    ->Apply(pieceCounts)
    ->UseManualTime()
    ->Iterations(bench::ColdIterations);

}  // namespace
}  // namespace pilework

BENCHMARK_MAIN();
