// The pilework command with a picture of the player's own, as whole processes: from the start of
// the command to the end of the game's first frame, with the shipped pictures, with a 6000 x 4000
// JPEG the first time (no cache) and the second time (its pieces in the cache); beside them,
// SDL2_image alone decoding the same file in this process (and in a process of its own), and the
// picture tool alone with its peak memory. Each of those runs in a block of its own;
// BM_SideBySide then takes the two goals' ratios from rounds of one of each, which a machine busy
// with other work disturbs less.
//
// The game runs on SDL's dummy video driver, which opens a screen without a display, and the end
// of its first frame is its first pause: build/bench/libsleep_counter.so, preloaded, counts the
// main thread's sleeps in a shared file, which this program watches. The game is then stopped.
//
// The photo is made here, a smooth scene with fine noise so that the JPEG holds detail like a
// camera's, at quality 90. Usage: bench_own_picture (from the build tree, after building
// pilework, pilework-picture and sleep_counter).
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/picture_fixtures.h"

namespace {

namespace fs = std::filesystem;

struct Setting {
  fs::path folder;  // the scratch folder: the photo, the cache, the sleep count
  fs::path photo;
  fs::path command;  // the build tree's pilework command
  fs::path tool;
  fs::path counter;
};

Setting& setting() {
  static Setting s = [] {
    Setting made;
    const fs::path build = fs::path(PILEWORK_BUILD_DIR);
    made.folder = fs::temp_directory_path() / ("pw-bench-" + std::to_string(getpid()));
    fs::create_directories(made.folder);
    made.photo = made.folder / "photo.jpg";
    made.command = build / "command" / "pilework";
    made.tool = build / "picture" / "pilework-picture";
    made.counter = build / "bench" / "libsleep_counter.so";
    std::uint32_t noise = 12345;
    const pilework::fixtures::Pixels pixels =
        pilework::fixtures::paint(6000, 4000, [&noise](int x, int y) {
          noise = noise * 1664525U + 1013904223U;
          const auto grain = static_cast<int>(noise >> 27) - 16;
          const auto channel = [grain](int v) {
            return static_cast<std::uint32_t>(std::clamp(v + grain, 0, 255));
          };
          return (channel(x / 24) << 16) | (channel(y / 16) << 8) | channel((x + y) / 40);
        });
    const std::vector<std::uint8_t> bytes = pilework::fixtures::sdlEncoded(pixels, "jpg", 90);
    std::ofstream(made.photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return made;
  }();
  return s;
}

void setEnvironment() {
  const Setting& s = setting();
  setenv("XDG_CACHE_HOME", (s.folder / "cache").c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

pid_t spawnProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envText(extraEnv);
  for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts the command (with the photo, or without a picture), waits for the end of the game's
// first frame, stops the game; false when the game ended before its first frame.
bool firstFrame(bool withPhoto) {
  const Setting& s = setting();
  const fs::path countFile = s.folder / "count";
  // The count file exists and is 0 before the game starts.
  {
    std::ofstream zero(countFile, std::ios::binary | std::ios::trunc);
    const std::uint64_t nothing = 0;
    zero.write(reinterpret_cast<const char*>(&nothing), sizeof nothing);
  }
  std::vector<std::string> args{s.command.string()};
  if (withPhoto) args.push_back(s.photo.string());
  const pid_t game = spawnProcess(
      args, {"LD_PRELOAD=" + s.counter.string(), "SLEEP_COUNT_FILE=" + countFile.string()});
  bool seen = false;
  // Read anew each time: every process of the command truncates the file as it starts.
  for (int spins = 0; spins < 100000 && game > 0 && !seen; ++spins) {
    const int file = open(countFile.c_str(), O_RDONLY);
    std::uint64_t count = 0;
    seen = file >= 0 && pread(file, &count, sizeof count, 0) == sizeof count && count > 0;
    if (file >= 0) close(file);
    int status = 0;
    if (!seen && waitpid(game, &status, WNOHANG) == game) return false;
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (game > 0) {
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
  }
  return seen;
}

void clearCache() { fs::remove_all(setting().folder / "cache"); }

// Waits until the photo was last changed more than 2 s ago: the cache remembers a file's hash only
// then, and a second start finds it by that instead of hashing the file again.
void waitUntilThePhotoSettles() {
  struct stat info;
  if (stat(setting().photo.c_str(), &info) != 0) return;
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::seconds(info.st_ctim.tv_sec) + std::chrono::nanoseconds(info.st_ctim.tv_nsec));
  std::this_thread::sleep_until(changed + std::chrono::milliseconds(2100));
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Where the slowest tenth of `values` begins: the smallest value at or above 90 % of them.
double slowestTenth(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[(values.size() * 9 + 9) / 10 - 1];
}

// SDL2_image alone decoding the photo in a process of its own, this program started again with
// --decode-alone: the whole process, loading of the libraries included, as the tool is timed.
bool decodeAloneProcess() {
  const pid_t decoder =
      spawnProcess({"/proc/self/exe", "--decode-alone", setting().photo.string()}, {});
  int status = 0;
  return decoder > 0 && waitpid(decoder, &status, 0) == decoder && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void BM_FirstFrameShipped(benchmark::State& state) {
  setEnvironment();
  for (auto _ : state) {
    if (!firstFrame(false)) state.SkipWithError("the game ended before its first frame");
  }
}

void BM_FirstFrameOwnPictureNew(benchmark::State& state) {
  setEnvironment();
  for (auto _ : state) {
    state.PauseTiming();
    clearCache();
    state.ResumeTiming();
    if (!firstFrame(true)) state.SkipWithError("the game ended before its first frame");
  }
}

void BM_FirstFrameOwnPictureCached(benchmark::State& state) {
  setEnvironment();
  waitUntilThePhotoSettles();
  firstFrame(true);
  for (auto _ : state) {
    if (!firstFrame(true)) state.SkipWithError("the game ended before its first frame");
  }
}

// The picture tool alone, the first time; its peak memory beside the decoded picture's size.
void BM_PictureToolNew(benchmark::State& state) {
  setEnvironment();
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clearCache();
    state.ResumeTiming();
    const pid_t tool = spawnProcess({setting().tool.string(), setting().photo.string()}, {});
    int status = 0;
    waitpid(tool, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the tool failed");
  }
  // A child's peak counts the memory of the process it was spawned from, so the peak is
  // measured once more through a small Python parent, whose own few megabytes it then includes.
  clearCache();
  const std::string command =
      "python3 -c \"import resource, subprocess, sys; "
      "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL); "
      "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\" " +
      setting().tool.string() + " " + setting().photo.string();
  if (std::FILE* out = popen(command.c_str(), "r")) {
    if (std::fscanf(out, "%ld", &peak) != 1) peak = 0;
    pclose(out);
  }
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["file_MiB"] =
      static_cast<double>(fs::file_size(setting().photo)) / (1024.0 * 1024.0);
  state.counters["decoded_MiB"] = 6000.0 * 4000.0 * 3.0 / (1024.0 * 1024.0);
}

// SDL2_image alone: the file read and decoded in this process, as the tool decodes it.
void BM_DecodeAlone(benchmark::State& state) {
  for (auto _ : state) {
    SDL_Surface* surface = IMG_Load(setting().photo.c_str());
    if (surface == nullptr) state.SkipWithError("SDL2_image cannot decode the photo");
    benchmark::DoNotOptimize(surface);
    SDL_FreeSurface(surface);
  }
}

// Both goals' ratios from rounds that take one of each start in turn, so that a machine shared
// with other work loads each figure alike: in every round SDL2_image decodes the photo alone in a
// process of its own, the command starts with the photo and an empty cache, with the shipped
// pictures, and with the photo from the cache. The counters are the medians over the rounds, of
// the times and of the ratios of each round, and (_tenth) where the slowest tenth of the rounds
// begins.
void BM_SideBySide(benchmark::State& state) {
  setEnvironment();
  waitUntilThePhotoSettles();
  clearCache();
  firstFrame(true);
  std::vector<double> decode, fresh, shipped, cached, freshRatio, cachedRatio;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!decodeAloneProcess()) state.SkipWithError("SDL2_image cannot decode the photo");
    decode.push_back(millisecondsSince(start));
    clearCache();
    start = std::chrono::steady_clock::now();
    const bool freshSeen = firstFrame(true);
    fresh.push_back(millisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const bool shippedSeen = firstFrame(false);
    shipped.push_back(millisecondsSince(start));
    start = std::chrono::steady_clock::now();
    const bool cachedSeen = firstFrame(true);
    cached.push_back(millisecondsSince(start));
    if (!freshSeen || !shippedSeen || !cachedSeen) {
      state.SkipWithError("the game ended before its first frame");
    }
    freshRatio.push_back(fresh.back() / decode.back());
    cachedRatio.push_back(cached.back() / shipped.back());
  }
  state.counters["decode_ms"] = median(decode);
  state.counters["new_ms"] = median(fresh);
  state.counters["shipped_ms"] = median(shipped);
  state.counters["cached_ms"] = median(cached);
  state.counters["new_per_decode"] = median(freshRatio);
  state.counters["cached_per_shipped"] = median(cachedRatio);
  state.counters["new_per_decode_tenth"] = slowestTenth(freshRatio);
  state.counters["cached_per_shipped_tenth"] = slowestTenth(cachedRatio);
  state.counters["new_ms_tenth"] = slowestTenth(fresh);
  state.counters["decode_ms_tenth"] = slowestTenth(decode);
}

BENCHMARK(BM_DecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_PictureToolNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FirstFrameShipped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_FirstFrameOwnPictureCached)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(BM_FirstFrameOwnPictureNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode-alone") {
    SDL_Surface* surface = IMG_Load(argv[2]);
    const bool decoded = surface != nullptr;
    SDL_FreeSurface(surface);
    return decoded ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  setting();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(setting().folder, ignored);
  return 0;
}
