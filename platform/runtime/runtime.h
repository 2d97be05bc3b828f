// The run-time checks and the one way out of the process.
//
// Every failure in the game, whether a failed check in the rules, a platform operation that
// reports an error or a fatal signal, ends here: a report is built, kept as the pending report,
// and the process leaves through the exit sequence. Exit steps run in the reverse order of their
// registration; the run-time's own final step, registered first, runs last and writes the pending
// report to standard error after the window has closed. Nothing is retried or resumed.
#pragma once

#include <cstdint>

namespace pilework {

// Failure codes that the game raises. Codes 0 to 17 have a text (see report.h).
inline constexpr std::int32_t NoFailure = 0;
inline constexpr std::int32_t IllegalFunctionCall = 1;
inline constexpr std::int32_t FileNotFound = 2;
inline constexpr std::int32_t FileIoError = 3;
inline constexpr std::int32_t OutOfBoundsAccess = 6;
inline constexpr std::int32_t NullPointerAccess = 7;
inline constexpr std::int32_t InterruptedSignal = 9;
inline constexpr std::int32_t IllegalInstructionSignal = 10;
inline constexpr std::int32_t FloatingPointSignal = 11;
inline constexpr std::int32_t SegmentationSignal = 12;
inline constexpr std::int32_t TerminationSignal = 13;
inline constexpr std::int32_t AbortSignal = 14;

// The check-site number of a failure that has no site (those raised by signals).
inline constexpr std::int32_t NoSite = -1;

// The module name that every check of the game reports.
inline constexpr const char* GameModule = "Pilework";

// Where a report says a failure happened. One per thread; a null field is absent, and the empty
// text is a present name. The main thread's context is set at start-up; other threads have none.
struct ReportContext {
  const char* moduleName = nullptr;
  const char* functionName = nullptr;
};

// Sets the calling thread's context and returns the one it replaces. The texts must outlive the
// thread (the game passes literals).
ReportContext setReportContext(const char* moduleName, const char* functionName);

// The calling thread's context. A handler that the system runs on a thread of its own (Windows
// runs console events so) takes the main thread's context, read once at start-up, with it.
ReportContext currentReportContext();

// The status of the calling thread's latest platform operation that returns one: 0 on success,
// its failure code otherwise. A status site raises with this code.
extern thread_local std::int32_t currentErrorCode;

// Brings up the run-time support and registers its final step as the first exit step, so that it
// runs last. Called once by start-up, after the first setReportContext.
void startRuntime();

// At most this many exit steps can be registered, the run-time's final step included; one more
// is a programming fault and ends the process with code 1.
inline constexpr std::int32_t MaxExitSteps = 8;

// The exit sequence's deadline: this long after it starts, the pending report is written and the
// process ends whether or not the exit steps have finished. A step's own waits must stay well
// inside it.
inline constexpr std::int32_t ExitDeadlineMilliseconds = 800;

// Adds a step to the exit sequence. Steps run once each, newest first. A step must return within
// a bounded time whatever state the program is in, and must cope with running on any thread,
// from inside a signal handler included.
using ExitStep = void (*)();
void registerExitStep(ExitStep step);

// Builds the report for `code` at `site` (NoSite for none) naming `moduleName` (null: the calling
// thread's context's module), keeps it as the pending report and ends the process with `code`.
// Safe to call from a signal handler on any thread. Only the first failure of the process keeps
// its report and its code: a later one raised on the thread that runs the exit sequence ends the
// process at once with the first failure's report and code, and one raised on another thread
// waits there for the exit sequence to end the process.
[[noreturn]] void raiseFailure(std::int32_t code, std::int32_t site, const char* moduleName);

// raiseFailure with the calling thread's currentErrorCode, `site` and the game's module name.
[[noreturn]] void raiseAtSite(std::int32_t site);

// Raises code 6 at `site` unless lower <= index <= upper.
// The rules make tens of thousands of these checks a frame, so they are inline: a check that
// passes costs a compare, not a call.
inline void checkIndex(std::int32_t index, std::int32_t lower, std::int32_t upper,
                       std::int32_t site) {
  if (index < lower || index > upper) [[unlikely]] {
    raiseFailure(OutOfBoundsAccess, site, GameModule);
  }
}

// Raises code 7 at `site` when `reference` is null.
inline void checkPresent(const void* reference, std::int32_t site) {
  if (reference == nullptr) [[unlikely]] {
    raiseFailure(NullPointerAccess, site, GameModule);
  }
}

// Whether the process is already on its way out: a failure has been raised or endProgram has
// started. Safe in a signal handler.
bool programEnding();

// Runs the exit sequence on the calling thread and ends the process with `exitCode`, or with the
// code of a failure raised before the process ends. Only the first caller runs the exit
// sequence; another thread that calls it meanwhile waits for the process to end.
[[noreturn]] void endProgram(std::int32_t exitCode);

}  // namespace pilework
