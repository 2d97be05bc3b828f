// The Windows game's start with a picture of the player's own, as whole processes under Wine:
// from CreateProcessW until the game's window is shown, with a new 4000 x 3000 JPEG (its set and
// its remembered hash removed before each round), with the same JPEG from the cache, and with the
// shipped pictures, each started from another folder; beside them, SDL2_image decoding the same
// file alone, in this process and as a whole process of its own (this program started again to
// decode the file and end), which pays Wine's start of a process as the game does and so is the
// yardstick for the new photo. The game shows its window once its play folder is chosen (the
// picture cut and stored), loads the four pieces and draws its first frame a few milliseconds
// later, the same work for every picture.
//
// Each start is also timed until the game waits for input (WaitForInputIdle). Under Wine that
// comes only when a thread of the game blocks on its message queue, which the window thread
// never does: Wine's mouse hover timer, which fires 400 ms after the pointer (in the middle of
// the screen, where the window opens) entered the window, is what ends the wait. Those figures
// are the window's plus that constant.
//
// The photo is made here as bench_own_picture makes its photo on Linux: a smooth scene with fine
// noise, at quality 90. Usage, on an X display and with the game beside this program:
//   wine_picture_start.exe [rounds, default 5]     (wine_picture_start.exe --decode FILE decodes)
// It prints every round and the medians; bench/wine_picture_start.sh runs it.
#include <SDL.h>
#include <SDL_image.h>
#include <windows.h>
// The shell's header builds on windows.h.
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/picture_fixtures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

fs::path programFolder() {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return fs::path(std::wstring(path.data(), length)).parent_path();
}

// The milliseconds from a game's start to its window shown and to its waiting for input;
// negative when it ended or did not get there within a minute.
struct GameStart {
  double shown = -1;
  double idle = -1;
};

// Whether the process `id` shows a top-level window titled "pilework".
bool showsGameWindow(DWORD id) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, nullptr, L"pilework")) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == id && IsWindowVisible(window) != 0) return true;
  }
  return false;
}

// Starts the game with `arguments` in `folder` and times its start; the game is then ended. The
// window is looked for every millisecond or so.
GameStart timeGameStart(const fs::path& game, const std::wstring& arguments,
                        const fs::path& folder) {
  std::wstring line = L"\"" + game.wstring() + L"\"" + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const Clock::time_point start = Clock::now();
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     folder.wstring().c_str(), &startup, &process) == 0) {
    return {};
  }
  GameStart times;
  while (millisecondsSince(start) < 60000) {
    if (showsGameWindow(process.dwProcessId)) {
      times.shown = millisecondsSince(start);
      break;
    }
    if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  if (times.shown >= 0 && WaitForInputIdle(process.hProcess, 60000) == 0) {
    times.idle = millisecondsSince(start);
  }
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return times;
}

// Runs `program` with `arguments` to its end; the milliseconds it took, or a negative number
// when it failed.
double timeProcess(const fs::path& program, const std::wstring& arguments) {
  std::wstring line = L"\"" + program.wstring() + L"\"" + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const Clock::time_point start = Clock::now();
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process) == 0) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  const double elapsed = millisecondsSince(start);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0 ? elapsed : -1;
}

// Removes the photo's set and remembered hashes from the game's cache: the next start cuts it.
void forgetEveryPicture() {
  PWSTR local = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    std::error_code ignored;
    fs::remove_all(fs::path(local) / "Pilework" / "pictures", ignored);
  }
  CoTaskMemFree(local);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode") {
    SDL_Surface* surface = IMG_Load(argv[2]);
    SDL_FreeSurface(surface);
    return surface != nullptr ? 0 : 1;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path here = programFolder();
  const fs::path game = here / "pilework.exe";
  const fs::path scratch = fs::temp_directory_path() / "pw-wine-start";
  const fs::path elsewhere = scratch / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path photo = scratch / "photo.jpg";

  std::uint32_t noise = 12345;
  const pilework::fixtures::Pixels pixels =
      pilework::fixtures::paint(4000, 3000, [&noise](int x, int y) {
        noise = noise * 1664525U + 1013904223U;
        const auto grain = static_cast<int>(noise >> 27) - 16;
        const auto channel = [grain](int v) {
          return static_cast<std::uint32_t>(std::clamp(v + grain, 0, 255));
        };
        return (channel(x / 16) << 16) | (channel(y / 12) << 8) | channel((x + y) / 28);
      });
  const std::vector<std::uint8_t> bytes = pilework::fixtures::sdlEncoded(pixels, "jpg", 90);
  if (bytes.empty()) {
    std::fprintf(stderr, "wine_picture_start: the photo could not be made\n");
    return 1;
  }
  std::ofstream(photo, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // The cache remembers a file's hash only once it has not changed for 2 s.
  Sleep(2500);
  const std::wstring photoArgument = L" \"" + photo.wstring() + L"\"";
  // A first start of each kind, not counted: Wine's own files into the page cache.
  timeGameStart(game, L"", elsewhere);
  timeGameStart(game, photoArgument, elsewhere);

  std::vector<double> decodes, decodeProcesses;
  std::vector<GameStart> news, cached, shipped;
  const std::wstring decodeArguments = L" --decode" + photoArgument;
  std::printf("%.1f MB JPEG of 4000 x 3000; milliseconds a round:\n",
              static_cast<double>(bytes.size()) / 1e6);
  for (int round = 1; round <= rounds; ++round) {
    Clock::time_point start = Clock::now();
    SDL_Surface* surface = IMG_Load(photo.string().c_str());
    decodes.push_back(millisecondsSince(start));
    if (surface == nullptr) {
      std::fprintf(stderr, "wine_picture_start: SDL2_image cannot decode the photo\n");
      return 1;
    }
    SDL_FreeSurface(surface);
    decodeProcesses.push_back(timeProcess(here / "wine_picture_start.exe", decodeArguments));
    forgetEveryPicture();
    news.push_back(timeGameStart(game, photoArgument, elsewhere));
    cached.push_back(timeGameStart(game, photoArgument, elsewhere));
    shipped.push_back(timeGameStart(game, L"", elsewhere));
    std::printf(
        "round %d: decoding alone %.1f, as a process %.1f; window shown (waiting for input) with "
        "the new photo %.1f (%.1f), the cached photo %.1f (%.1f), the shipped pictures %.1f "
        "(%.1f)\n",
        round, decodes.back(), decodeProcesses.back(), news.back().shown, news.back().idle,
        cached.back().shown, cached.back().idle, shipped.back().shown, shipped.back().idle);
    if (decodeProcesses.back() < 0) {
      std::fprintf(stderr, "wine_picture_start: the process that decodes failed\n");
      return 1;
    }
    for (const GameStart& times : {news.back(), cached.back(), shipped.back()}) {
      if (times.shown < 0 || times.idle < 0) {
        std::fprintf(stderr, "wine_picture_start: a game did not reach its window\n");
        return 1;
      }
    }
  }
  const auto medianOf = [](const std::vector<GameStart>& starts, double GameStart::*time) {
    std::vector<double> values;
    for (const GameStart& start : starts) values.push_back(start.*time);
    return median(values);
  };
  const double decode = median(decodes), decodeProcess = median(decodeProcesses),
               fresh = medianOf(news, &GameStart::shown),
               kept = medianOf(cached, &GameStart::shown),
               plain = medianOf(shipped, &GameStart::shown);
  std::printf("medians of %d rounds:\n", rounds);
  std::printf("  SDL2_image decoding the photo alone:          %7.1f ms\n", decode);
  std::printf("  a process that only decodes the photo:         %7.1f ms\n", decodeProcess);
  std::printf("  new photo to the game's window:                %7.1f ms\n", fresh);
  std::printf("  cached photo to the game's window:             %7.1f ms\n", kept);
  std::printf("  shipped pictures to the game's window:         %7.1f ms\n", plain);
  std::printf("  the same to waiting for input (Wine's 400 ms hover timer on top):\n");
  std::printf("    new photo %.1f ms, cached photo %.1f ms, shipped pictures %.1f ms\n",
              medianOf(news, &GameStart::idle), medianOf(cached, &GameStart::idle),
              medianOf(shipped, &GameStart::idle));
  std::printf("  new photo / decoding alone:                    %7.2f\n", fresh / decode);
  std::printf("  (new photo - shipped start) / decoding:        %7.2f\n", (fresh - plain) / decode);
  std::printf("  cached photo / shipped start:                  %7.2f   (goal <= 1.1)\n",
              kept / plain);
  std::printf("  new photo / the process that only decodes:     %7.2f   (goal <= 1.5)\n",
              fresh / decodeProcess);
  // The same ratios taken within each round, whose starts run close together: other work on the
  // machine moves them less than it moves the medians above.
  std::vector<double> newRatios, cachedRatios;
  for (std::size_t i = 0; i < news.size(); ++i) {
    newRatios.push_back(news[i].shown / decodeProcesses[i]);
    cachedRatios.push_back(cached[i].shown / shipped[i].shown);
  }
  std::printf(
      "  medians of the rounds' own ratios: cached / shipped %.2f, new photo / the process "
      "that only decodes %.2f\n",
      median(cachedRatios), median(newRatios));
  return 0;
}
