// The run-time: each thread's report context and status, the checks, and the exit sequence that
// every end of the process goes through.
//
// The exit sequence can start from a signal handler on any thread, and it ends the process in
// bounded time whatever happens inside it:
// - the first failure raised keeps its report and its code; later failures add nothing;
// - the first thread to enter the sequence runs it; another thread that ends meanwhile waits;
// - a failure on the thread that runs the sequence (an exit step that fails or faults) ends the
//   process at once, with the first failure's report;
// - a watchdog timer ends the process with the report if the exit steps overrun their deadline.
// So everything here is async-signal-safe: lock-free atomics, fixed buffers and plain system calls.
// The system calls themselves are behind system.h, so these rules are the same on every system.
#include "platform/runtime/runtime.h"

#include <atomic>
#include <cstdio>
#include <limits>

#include "platform/runtime/report.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/sleep.h"
#include "platform/runtime/system.h"

namespace pilework {

thread_local std::int32_t currentErrorCode = 0;

namespace {

// The calling thread's report context; both names absent until setReportContext.
thread_local ReportContext context;

// Its address names the calling thread, also inside a signal handler.
thread_local char threadMarker;

// The exit steps in the order of registration; the run-time's final step is the first.
ExitStep exitSteps[MaxExitSteps];
// How many of exitSteps are registered and have not yet run.
std::atomic<std::int32_t> exitStepCount{0};
// Whether startRuntime has registered the final step.
bool runtimeStarted = false;

// Values of firstFailure that no 32-bit code has: before any failure, and once the final step
// has found none (a failure raised after that would have no report, so it leaves the code alone).
constexpr std::int64_t NoFailureYet = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t NoFailureAtEnd = NoFailureYet + 1;
// The code of the first failure raised. The raiser that sets it builds pendingReport.
std::atomic<std::int64_t> firstFailure{NoFailureYet};
// The first failure's report and its length in characters, complete once reportReady is set.
char pendingReport[ReportCapacity];
std::size_t pendingLength = 0;
std::atomic<bool> reportReady{false};
// The threadMarker of the thread that builds the report, and of the one writer of the report,
// which claims it; reportWritten once the report is out. A signal handler that interrupts the
// builder or the writer on its own thread must not wait for it: only the frame it interrupted
// can finish that work.
std::atomic<const char*> reportBuilder{nullptr};
std::atomic<const char*> reportWriter{nullptr};
std::atomic<bool> reportWritten{false};

// The threadMarker of the thread that runs the exit sequence, null before it starts.
std::atomic<const char*> exitThread{nullptr};
// The code that the exit sequence was started with: the exit code unless a failure is raised.
std::atomic<std::int32_t> requestedExitCode{0};

// How long a writer waits for a report that another thread is still building or writing. Both
// take microseconds; the wait only bounds a builder that has itself faulted.
constexpr std::int32_t ReportWaitMilliseconds = 200;

static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);

// Waits until `flag` is set, for at most about `milliseconds`; true when it is set.
bool waitFor(const std::atomic<bool>& flag, std::int32_t milliseconds) {
  for (std::int32_t waited = 0; !flag.load(); ++waited) {
    if (waited == milliseconds) {
      return false;
    }
    sleepMilliseconds(1);
  }
  return true;
}

// The run-time's final step: writes the pending report, if there is one, to standard error
// exactly as built. Runs once however many paths reach it; the process ends right after it.
void writePendingReport() {
  std::int64_t none = NoFailureYet;
  if (firstFailure.compare_exchange_strong(none, NoFailureAtEnd) || none == NoFailureAtEnd) {
    return;
  }
  if (!reportReady.load() &&
      (reportBuilder.load() == &threadMarker || !waitFor(reportReady, ReportWaitMilliseconds))) {
    return;
  }
  const char* writer = nullptr;
  if (!reportWriter.compare_exchange_strong(writer, &threadMarker)) {
    if (writer != &threadMarker) waitFor(reportWritten, ReportWaitMilliseconds);
    return;
  }
  writeStandardError(pendingReport, pendingLength);
  reportWritten.store(true);
}

std::int32_t finalExitCode() {
  const std::int64_t failure = firstFailure.load();
  if (failure == NoFailureYet || failure == NoFailureAtEnd) {
    return requestedExitCode.load();
  }
  return static_cast<std::int32_t>(failure);
}

// Ends the process now, skipping the exit steps that have not run and the stdio flush, either of
// which may be what went wrong.
[[noreturn]] void endNow() {
  writePendingReport();
  endProcessNow(finalExitCode());
}

// A thread that ends while another runs the exit sequence stays here until the process ends.
[[noreturn]] void waitForExit() {
  for (;;) {
    sleepMilliseconds(1000);
  }
}

}  // namespace

ReportContext currentReportContext() { return context; }

ReportContext setReportContext(const char* moduleName, const char* functionName) {
  const ReportContext previous = context;
  context = ReportContext{moduleName, functionName};
  return previous;
}

void startRuntime() {
  if (runtimeStarted) {
    return;
  }
  runtimeStarted = true;
  registerExitStep(writePendingReport);
}

void registerExitStep(ExitStep step) {
  const std::int32_t count = exitStepCount.load();
  if (count == MaxExitSteps) {
    raiseFailure(IllegalFunctionCall, NoSite, nullptr);
  }
  exitSteps[count] = step;
  exitStepCount.store(count + 1);
}

void raiseFailure(std::int32_t code, std::int32_t site, const char* moduleName) {
  std::int64_t none = NoFailureYet;
  if (firstFailure.compare_exchange_strong(none, code)) {
    reportBuilder.store(&threadMarker);
    pendingLength =
        buildReport(pendingReport, code, site,
                    moduleName != nullptr ? moduleName : context.moduleName, context.functionName);
    reportReady.store(true);
  }
  endProgram(code);
}

bool programEnding() { return exitThread.load() != nullptr || firstFailure.load() != NoFailureYet; }

void raiseAtSite(std::int32_t site) { raiseFailure(currentErrorCode, site, GameModule); }

void endProgram(std::int32_t exitCode) {
  const char* running = nullptr;
  if (!exitThread.compare_exchange_strong(running, &threadMarker)) {
    if (running == &threadMarker) {
      endNow();
    }
    waitForExit();
  }
  requestedExitCode.store(exitCode);
  // Started from a signal handler, this thread has the six signals blocked; a fault in an exit
  // step must still reach the handler.
  letFaultsThrough();
  // A watchdog ends the process with the report if the steps overrun their deadline.
  armExitDeadline(ExitDeadlineMilliseconds, endNow);

  // Newest first; each step is taken off the list before it runs, so none runs twice.
  for (std::int32_t count = exitStepCount.load(); count > 0; count = exitStepCount.load()) {
    exitStepCount.store(count - 1);
    exitSteps[count - 1]();
  }
  std::fflush(nullptr);
  // Not exit(): static destructors must not run while the window thread may still be alive.
  endProcessNow(finalExitCode());
}

}  // namespace pilework
