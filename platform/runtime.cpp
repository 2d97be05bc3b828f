/*
 * Ends the process through std::_Exit, which runs no atexit handlers or static destructors; the
 * failure code becomes the exit code.
 */
#include "platform/runtime.h"
#include <cstdlib>
namespace pilework {
thread_local std::int32_t currentErrorCode = 0;
ReportContext setReportContext(const char*, const char*) { return {}; }
ReportContext currentReportContext() { return {}; }
void startRuntime() {}
void registerExitStep(ExitStep) {}
void raiseFailure(std::int32_t code, std::int32_t, const char*) { std::_Exit(code); }
// Takes the calling thread's status, so call it before anything else on that thread changes
// currentErrorCode.
void raiseAtSite(std::int32_t site) { raiseFailure(currentErrorCode, site, GameModule); }
void checkIndex(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void checkPresent(const void*, std::int32_t) {}
void endProgram(std::int32_t exitCode) { std::_Exit(exitCode); }
}  // namespace pilework
