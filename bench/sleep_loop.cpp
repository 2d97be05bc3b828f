// The yardstick for the game's frame period: a loop of plain 10 ms sleeps
// (std::this_thread::sleep_for) and nothing else, for the given number of seconds.
// Usage: sleep_loop [seconds, default 20]
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  const auto seconds = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 20);
  const auto end = std::chrono::steady_clock::now() + seconds;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}
