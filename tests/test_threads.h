// Waits on other threads that end a test instead of hanging it.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace pilework::testing_threads {

using namespace std::chrono_literals;

// Long enough for any machine to get a thread through a few 50 ms key tests or window passes.
constexpr auto Patience = 5s;

// Runs `work` on a detached thread; the future is ready once it has finished. A wait that never
// ends then fails the test instead of hanging it.
template <typename Work>
std::future<void> runDetached(Work work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, work]() mutable {
    work();
    done->set_value();
  }).detach();
  return finished;
}

}  // namespace pilework::testing_threads
