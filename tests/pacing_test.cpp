// The pause at the end of a frame: its modes and its status.

#include "platform/input/pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <limits>

#include "platform/runtime/runtime.h"
#include "tests/test_threads.h"

namespace pilework {
namespace {

using namespace testing_threads;

TEST(PauseTest, ModesAndStatus) {
  struct Case {
    std::int32_t milliseconds, mode, status;
  };
  // The invalid modes ask for a sleep that would outlast the patience.
  constexpr std::int32_t Forever = std::numeric_limits<std::int32_t>::max();
  for (const Case c : {Case{10, 1, 0}, Case{10, 0, 0}, Case{Forever, 2, 1}, Case{Forever, -1, 1}}) {
    SCOPED_TRACE(testing::Message() << "pause(" << c.milliseconds << ", " << c.mode << ")");
    std::int32_t status = -1;
    std::int32_t recorded = -1;
    std::future<void> done = runDetached([&status, &recorded, c] {
      status = pause(c.milliseconds, c.mode);
      recorded = currentErrorCode;
    });
    ASSERT_EQ(done.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(recorded, c.status);
  }
}

}  // namespace
}  // namespace pilework
