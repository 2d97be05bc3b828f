// Benchmark iterations that time one operation alone. What sets an iteration up (the next scene
// of a moving sequence, emptying the caches) runs with the library's timers paused, and the
// operation itself is timed with the steady clock and reported as the iteration's manual time.
// Benchmarks that use it are registered with UseManualTime(): their Time column is the operation
// alone. Their CPU column leaves the setting up out too but counts the library's own pausing and
// resuming, a few microseconds an iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pilework::bench {

// Twice the last-level cache of the machines we measure on (32 MiB), so that one sweep leaves
// nothing measured in any cache level, whatever the replacement order.
inline constexpr std::size_t EvictionBytes = std::size_t{64} << 20;
inline constexpr std::size_t CacheLineBytes = 64;

// Reads and writes one word of every cache line of a buffer of EvictionBytes. What the game
// touches in a frame is then as far from the processor as after its 10 ms pause, in which the
// window thread and the display server run through far more memory than this.
inline void evictCaches() {
  static std::vector<std::uint64_t> buffer(EvictionBytes / sizeof(std::uint64_t));
  for (std::size_t i = 0; i < buffer.size(); i += CacheLineBytes / sizeof(std::uint64_t)) {
    ++buffer[i];
  }
  benchmark::DoNotOptimize(buffer.data());
  benchmark::ClobberMemory();
}

// Whether an iteration finds what it works on in the caches, as a benchmark loop leaves it, or
// far away, as in the game after its pause.
enum class Caches { Hot, Cold };

// A cold iteration spends milliseconds emptying the caches, so cold benchmarks run a fixed
// number of iterations instead of as many as fill the minimum time with the operation alone.
inline constexpr benchmark::IterationCount ColdIterations = 300;

// Each iteration: `prepare()` untimed, then `operation()` timed alone.
template <typename Prepare, typename Operation>
void timeEachAlone(benchmark::State& state, Prepare prepare, Operation operation) {
  while (state.KeepRunning()) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    operation();
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

}  // namespace pilework::bench
