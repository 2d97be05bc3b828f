// The handlers that turn Windows' forms of the six fatal signals into failure reports.
//
// - Console events: Ctrl+C and Ctrl+Break are the interrupt (code 9); the console's close, the
//   user's logoff and the system's shutdown are the termination request (13). Windows runs
//   console handlers on a thread of its own, so the handler takes the main thread's context
//   first, and its report reads as the interrupt's does on the main thread.
// - abort: every abort() linked into the program is wrapped (-Wl,--wrap=abort), so the C
//   library's own message never comes before the report; an abort() inside a DLL still reaches
//   the C library's SIGABRT handler. Both give the abnormal termination (14).
// - Processor faults, through a vectored exception handler on the faulting thread: a memory
//   access violation and a stack overflow are the segmentation violation (12), an integer
//   division by zero, an integer overflow, a floating-point division by zero and a
//   floating-point overflow the floating-point error (11), an illegal instruction the illegal
//   instruction (10). Every other exception goes on to the handling that was in place.
//   Floating-point exceptions stay masked, as the processor starts.
// Each thread that may fault keeps stack in reserve, so that a stack overflow can still run the
// handler and the exit sequence.
#include "platform/runtime/signals_windows.h"

#include <windows.h>

#include <csignal>
#include <cstdint>

#include "platform/runtime/runtime.h"
#include "platform/runtime/signals.h"

namespace pilework {

namespace {

struct HandledException {
  DWORD code;
  std::int32_t failure;
};

constexpr HandledException HandledExceptions[] = {
    {EXCEPTION_ACCESS_VIOLATION, SegmentationSignal},
    {EXCEPTION_STACK_OVERFLOW, SegmentationSignal},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, FloatingPointSignal},
    {EXCEPTION_INT_OVERFLOW, FloatingPointSignal},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, FloatingPointSignal},
    {EXCEPTION_FLT_OVERFLOW, FloatingPointSignal},
    {EXCEPTION_ILLEGAL_INSTRUCTION, IllegalInstructionSignal},
};

// Stack kept back on each thread for the handler and the exit sequence after a stack overflow.
constexpr ULONG ReservedStackBytes = 256 * 1024;

// The main thread's context when the handlers were installed, for the console handler's thread.
ReportContext mainThreadContext;

void reserveStack() {
  ULONG reserve = ReservedStackBytes;
  SetThreadStackGuarantee(&reserve);
}

LONG CALLBACK onException(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  for (const HandledException& handled : HandledExceptions) {
    if (handled.code == code) {
      // No module: the report names the faulting thread's context.
      raiseFailure(handled.failure, NoSite, nullptr);
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void onAbortSignal(int /*signal*/) { raiseFailure(AbortSignal, NoSite, nullptr); }

}  // namespace

BOOL WINAPI handleConsoleEvent(DWORD event) {
  std::int32_t failure = NoFailure;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      failure = InterruptedSignal;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      failure = TerminationSignal;
      break;
    default:
      return FALSE;
  }
  setReportContext(mainThreadContext.moduleName, mainThreadContext.functionName);
  raiseFailure(failure, NoSite, nullptr);
}

void installFailureHandlers() {
  mainThreadContext = currentReportContext();
  reserveStack();
  // First in the list: a fault is ours before any handler of a library sees it.
  AddVectoredExceptionHandler(1, onException);
  SetConsoleCtrlHandler(handleConsoleEvent, TRUE);
  std::signal(SIGABRT, onAbortSignal);
}

// Windows blocks no exception inside a handler: a fault in an exit step reaches it again.
void letFaultsThrough() {}

void prepareWorkerThread() { reserveStack(); }

void finishWorkerThread() {}

}  // namespace pilework

// The abort() of every object linked into the program, the C++ library's std::terminate's
// included.
extern "C" [[noreturn]] void __wrap_abort() {
  pilework::raiseFailure(pilework::AbortSignal, pilework::NoSite, nullptr);
}
