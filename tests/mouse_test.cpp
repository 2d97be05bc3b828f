// The mouse state as the window thread writes it and pollMouse reads it.

#include "platform/input/mouse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>

#include "platform/input/mouse_state.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/screen_lock.h"

namespace pilework {
namespace {

struct Poll {
  std::int32_t x, y, wheel, buttons, confined, status;
};

Poll pollAll() {
  Poll p{};
  p.status = pollMouse(p.x, p.y, &p.wheel, &p.buttons, &p.confined);
  return p;
}

// The window thread writes the mouse state under the screen lock; the test does too, and polls
// on the same thread, where the lock is recursive.
class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override { resetMouseState(); }

  ScreenLockScope windowSide_;
};

TEST_F(MouseTest, NoPositionWhileInactiveOrOutside) {
  struct Case {
    bool active, inside;
  };
  for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "active " << c.active << ", inside " << c.inside);
    resetMouseState();
    noteMousePosition(10, 20);
    noteActive(c.active);
    noteButtonDown(1);
    noteWheel(3);
    noteConfined(true);
    noteMouseInside(c.inside);
    const Poll p = pollAll();
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(currentErrorCode, 1);
    for (const std::int32_t v : {p.x, p.y, p.wheel, p.buttons, p.confined}) EXPECT_EQ(v, -1);
    std::int32_t x = 0;
    std::int32_t y = 0;
    EXPECT_EQ(pollMouse(x, y, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
  }
}

// Inside and active, a poll gives the state the window thread last wrote, step after step.
TEST_F(MouseTest, InsideAndActiveGivesTheState) {
  struct Step {
    const char* what;
    void (*write)();
    Poll expected;
  };
  const Step steps[] = {
      {"before any movement", [] {}, {0, 0, 0, 0, 0, 0}},
      {"moved to the last pixel, two buttons down, captured",
       [] {
         noteMousePosition(799, 599);
         noteButtonDown(1);
         noteButtonDown(2);
         noteConfined(true);
       },
       {799, 599, 0, 3, 1, 0}},
      {"an extra button down, the left one up",
       [] {
         noteButtonDown(16);
         noteButtonUp(1);
       },
       {799, 599, 0, 18, 1, 0}},
  };
  noteMouseInside(true);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.write();
    const Poll p = pollAll();
    EXPECT_EQ(currentErrorCode, step.expected.status);
    EXPECT_EQ(std::tie(p.x, p.y, p.wheel, p.buttons, p.confined, p.status),
              std::tie(step.expected.x, step.expected.y, step.expected.wheel, step.expected.buttons,
                       step.expected.confined, step.expected.status));
  }
}

TEST_F(MouseTest, ActivationChangeForgetsTheButtonsHeld) {
  noteMouseInside(true);
  noteButtonDown(1);
  noteActive(false);
  EXPECT_EQ(pollAll().buttons, -1);
  noteActive(true);
  EXPECT_EQ(pollAll().buttons, 0) << "a button held through a switch of windows";
  EXPECT_FALSE(anyButtonHeld());
  noteButtonDown(4);
  noteActive(true);  // restored while already active: forgotten all the same
  EXPECT_EQ(pollAll().buttons, 0);
}

TEST_F(MouseTest, WheelCountsStepsAndWraps) {
  noteMouseInside(true);
  noteWheel(1);
  noteWheel(1);
  noteWheel(-1);
  EXPECT_EQ(pollAll().wheel, 1);
  noteWheel(std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(pollAll().wheel, std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace pilework
