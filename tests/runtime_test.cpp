// The checks and the exit sequence, each run in a child process: the exit code and the exact
// bytes on standard error.
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "expected_reports.h"
#include "platform/runtime/sleep.h"
#include "platform/runtime/system.h"

namespace pilework {
namespace {

using reports::exactly;
using reports::expectedReport;
using reports::startLikeTheGame;

// Leaves the terminating zero out, so that standard error holds just the characters the expected
// strings spell out.
void say(const char* text) { writeStandardError(text, std::strlen(text)); }

// Shared by the bounds test and the exit sequence: both pass site 44 to checkIndex, so the two
// must change together.
const std::string IndexReport = expectedReport(OutOfBoundsAccess, 44);

// The ends 1 and 50 pass and their neighbours 0 and 51 fail; Min and Max would expose a check
// whose arithmetic wraps round.
TEST(RuntimeDeathTest, CheckIndexBoundsAreInclusive) {
  constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t index;
    bool passes;
  };
  for (const Case c : {Case{1, true}, Case{50, true}, Case{25, true}, Case{0, false},
                       Case{-1, false}, Case{51, false}, Case{Min, false}, Case{Max, false}}) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    // endProgram is reached only if checkIndex returns, so code 0 with nothing written means the
    // index passed.
    EXPECT_EXIT(
        {
          startLikeTheGame();
          checkIndex(c.index, 1, 50, 44);
          endProgram(0);
        },
        testing::ExitedWithCode(c.passes ? 0 : 6), exactly(c.passes ? "" : IndexReport));
  }
}

TEST(RuntimeDeathTest, CheckPresentRaisesCode7OnNull) {
  EXPECT_EXIT(
      {
        startLikeTheGame();
        checkPresent(nullptr, 53);
      },
      testing::ExitedWithCode(7), exactly(expectedReport(NullPointerAccess, 53)));
  // The int pointed to is 0 on purpose: the pointer is what counts, not the value behind it.
  EXPECT_EXIT(
      {
        startLikeTheGame();
        const int present = 0;
        checkPresent(&present, 53);
        endProgram(0);
      },
      testing::ExitedWithCode(0), exactly(""));
}

TEST(RuntimeDeathTest, StatusSiteRaisesTheThreadsCurrentErrorCode) {
  // raiseAtSite is given only the site; the code comes from currentErrorCode, so FileIoError set
  // just before ends the child with 3.
  EXPECT_EXIT(
      {
        startLikeTheGame();
        currentErrorCode = FileIoError;
        raiseAtSite(30);
      },
      testing::ExitedWithCode(3), exactly(expectedReport(FileIoError, 30)));
}

TEST(RuntimeDeathTest, ThreadWithoutContextReportsNoModule) {
  // The context set for the main thread does not reach a new one, so the report names no module.
  // The join keeps the child from going on before the failure ends it.
  EXPECT_EXIT(
      {
        startLikeTheGame();
        std::thread([] { raiseFailure(SegmentationSignal, NoSite, nullptr); }).join();
      },
      testing::ExitedWithCode(12), exactly(expectedReport(SegmentationSignal, NoSite, nullptr)));
}

TEST(RuntimeTest, SetReportContextReturnsThePreviousOne) {
  // A fresh thread has no context yet, so the first call returns two nulls whatever the main
  // thread has set.
  std::thread([] {
    const ReportContext none = setReportContext(GameModule, "");
    EXPECT_EQ(none.moduleName, nullptr);
    EXPECT_EQ(none.functionName, nullptr);
    const ReportContext game = setReportContext(none.moduleName, none.functionName);
    EXPECT_STREQ(game.moduleName, "Pilework");
    EXPECT_STREQ(game.functionName, "");
  }).join();
}

// The exit sequence, each case one child process that registers two steps after the final step
// and then ends in its own way.
void olderStep() { say("older\n"); }
void newerStep() { say("newer\n"); }
// With a failed index check already ending the program, code 6 and its report stand and olderStep
// is skipped; in a normal end, code 7 and its report take the place of 0.
void newerStepRaises() { checkPresent(nullptr, 53); }
// Overruns the exit deadline many times over, and says so if it is not cut short.
void newerStepHangs() {
  sleepMilliseconds(20 * ExitDeadlineMilliseconds);
  say("not cut short\n");
}
// The other thread raises code 3 while the exit is under way, yet neither that code nor its report
// may show. The pause gives it time to raise, and must stay well inside the exit deadline or this
// step would be cut short.
void newerStepMeetsAnotherThread() {
  std::thread([] { raiseFailure(FileIoError, 30, nullptr); }).detach();
  sleepMilliseconds(100);
  say("newer\n");
}

TEST(RuntimeDeathTest, ExitSequence) {
  const std::string presentReport = expectedReport(NullPointerAccess, 53);
  struct Case {
    const char* name;
    ExitStep newer;
    bool failsFirst;  // a failed index check, else a normal end
    int exitCode;
    std::string standardError;
  };
  // Steps run newest first and the report follows them. The step that hangs loses its own text and
  // olderStep's, but not the report or code 6.
  const Case cases[] = {
      {"normal end", newerStep, false, 0, "newer\nolder\n"},
      {"report after the steps", newerStep, true, 6, "newer\nolder\n" + IndexReport},
      {"failure in a step ends at once", newerStepRaises, true, 6, IndexReport},
      {"failure in a step of a normal end", newerStepRaises, false, 7, presentReport},
      {"step that never returns", newerStepHangs, true, 6, IndexReport},
      {"another thread fails meanwhile", newerStepMeetsAnotherThread, true, 6,
       "newer\nolder\n" + IndexReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The steps are registered in the child, so those of one case do not pile up in the next.
    EXPECT_EXIT(
        {
          startLikeTheGame();
          registerExitStep(olderStep);
          registerExitStep(c.newer);
          if (c.failsFirst) {
            // Index 0 lies below 1, so this does not return and endProgram is left to the normal
            // ends.
            checkIndex(0, 1, 50, 44);
          }
          endProgram(0);
        },
        testing::ExitedWithCode(c.exitCode), exactly(c.standardError));
  }
}

}  // namespace
}  // namespace pilework
