// A test-only program that starts up like the game and then fails on purpose in the way its
// argument names, so that the process tests can read its exit code and report.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/runtime/runtime.h"
#include "platform/runtime/signals.h"
#include "platform/runtime/sleep.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/runtime/signals_windows.h"
#else
#include <unistd.h>
#endif

namespace {

using namespace pilework;

// The check site that the probe's own checks report.
constexpr std::int32_t ProbeSite = 44;

// Volatile, so that the compiler cannot see the faults coming and turn them into something else.
int* volatile nullTarget = nullptr;
volatile int dividend = 1;
volatile int zeroDivisor = 0;
volatile int recursionLimit = std::numeric_limits<int>::max();

void writeThroughNull() { *nullTarget = 1; }

int divideByZero() { return dividend / zeroDivisor; }

// The one quotient that does not fit: the processor traps it as it traps a zero divisor.
volatile int smallest = std::numeric_limits<int>::min();
volatile int minusOne = -1;
int divideOverflow() { return smallest / minusOne; }

int recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == recursionLimit) {
    return frame[0];
  }
  return recurse(depth + 1) + frame[0];
}

void faultOnWorker() {
  prepareWorkerThread();
  writeThroughNull();
}

void presentNothing() { checkPresent(nullptr, ProbeSite); }

void faultAgain() { writeThroughNull(); }

#ifndef _WIN32
// The worker of the two-thread modes: its thread id once it is set up, and whether it is to
// fault now.
std::atomic<pid_t> workerId{0};
std::atomic<bool> workerToFault{false};
bool faultWorkerWhileEnding = false;

void runWorker() {
  prepareWorkerThread();
  workerId.store(gettid());
  while (!workerToFault.load()) {
    sleepMilliseconds(1);
  }
  writeThroughNull();
}

// The thread-fault-handler modes: a worker gives itself a fault handler of its own, and then it
// or the main thread fails as the mode says.
void takeFaultOver() { raiseFailure(IllegalFunctionCall, NoSite, nullptr); }
void leaveFaultAlone() {}

// How the fault comes in a thread-fault-handler mode, and whether the worker's handler takes it.
struct OwnHandlerCase {
  const char* name;
  void (*handler)();
  bool onWorker;  // else the main thread faults
  bool raised;    // a SIGSEGV the worker raises itself, not a fault
};
constexpr OwnHandlerCase OwnHandlerCases[] = {
    {"taken", takeFaultOver, true, false},
    {"returns", leaveFaultAlone, true, false},
    {"raised", takeFaultOver, true, true},
    {"other-thread", takeFaultOver, false, false},
};

[[noreturn]] void faultWithOwnHandler(const OwnHandlerCase& chosen) {
  std::atomic<bool> handlerSet{false};
  std::thread([&chosen, &handlerSet] {
    prepareWorkerThread();
    setThreadFaultHandler(chosen.handler);
    handlerSet.store(true);
    if (!chosen.onWorker) {
      for (;;) sleepMilliseconds(10);
    }
    if (chosen.raised) raise(SIGSEGV);
    writeThroughNull();
  }).detach();
  while (!handlerSet.load() || chosen.onWorker) {
    sleepMilliseconds(1);
  }
  writeThroughNull();
  std::abort();  // not reached: the null write ends the process
}

// An exit step as long as the window's closing can be: it says on standard output that the
// process is ending, so that signals can be sent into its exit sequence, and then takes 300 ms.
void endSlowly() {
  static const char ending[] = "ending\n";
  if (write(STDOUT_FILENO, ending, sizeof ending - 1) < 0) {
    return;
  }
  workerToFault.store(faultWorkerWhileEnding);
  for (int waited = 0; waited < 300; ++waited) {
    sleepMilliseconds(1);
  }
}

// Starts the worker and waits for signals, with endSlowly as the exit step.
[[noreturn]] void waitWithWorker() {
  registerExitStep(endSlowly);
  std::thread(runWorker).detach();
  while (workerId.load() == 0) {
    sleepMilliseconds(1);
  }
  std::printf("ready %d\n", static_cast<int>(workerId.load()));
  std::fflush(stdout);
  // Short sleeps rather than pause(): ThreadSanitizer holds back a signal that arrives outside a
  // blocking call until the next call it intercepts, and pause() may never return to one.
  for (;;) {
    sleepMilliseconds(10);
  }
}
#else
// The console events by name, as the console-event mode takes them.
struct ConsoleEvent {
  const char* name;
  DWORD event;
};
constexpr ConsoleEvent ConsoleEvents[] = {
    {"ctrl-c", CTRL_C_EVENT},      {"ctrl-break", CTRL_BREAK_EVENT},  {"close", CTRL_CLOSE_EVENT},
    {"logoff", CTRL_LOGOFF_EVENT}, {"shutdown", CTRL_SHUTDOWN_EVENT},
};
#endif

bool parseInt32(const char* text, std::int32_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' ||
      parsed < std::numeric_limits<std::int32_t>::min() ||
      parsed > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  value = static_cast<std::int32_t>(parsed);
  return true;
}

int usage() {
  std::fputs(
      "usage: fault_probe null-write | stack-overflow | divide-by-zero | divide-overflow |\n"
      "       illegal-instruction | abort | wait |\n"
      "       check-index N | check-present | raise-in-exit | double-signal | thread-fault |\n"
#ifdef _WIN32
      "       console-event ctrl-c | ctrl-break | close | logoff | shutdown\n"
#else
      "       two-threads [fault-worker-while-ending] |\n"
      "       thread-fault-handler taken | returns | raised | other-thread\n"
#endif
      ,
      stderr);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  setReportContext(GameModule, "");
  startRuntime();
  installFailureHandlers();
  if (argc < 2) {
    return usage();
  }
  const char* mode = argv[1];
  if (std::strcmp(mode, "null-write") == 0) {
    writeThroughNull();
  } else if (std::strcmp(mode, "stack-overflow") == 0) {
    return recurse(0);
  } else if (std::strcmp(mode, "divide-by-zero") == 0) {
    return divideByZero();
  } else if (std::strcmp(mode, "divide-overflow") == 0) {
    return divideOverflow();
  } else if (std::strcmp(mode, "illegal-instruction") == 0) {
    __builtin_trap();
  } else if (std::strcmp(mode, "abort") == 0) {
    std::abort();
  } else if (std::strcmp(mode, "wait") == 0) {
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
      sleepMilliseconds(10);
    }
  } else if (std::strcmp(mode, "check-index") == 0) {
    std::int32_t index = 0;
    if (argc < 3 || !parseInt32(argv[2], index)) {
      return usage();
    }
    checkIndex(index, 1, 50, ProbeSite);
  } else if (std::strcmp(mode, "check-present") == 0) {
    presentNothing();
  } else if (std::strcmp(mode, "raise-in-exit") == 0) {
    registerExitStep(presentNothing);
    checkIndex(0, 1, 50, ProbeSite);
  } else if (std::strcmp(mode, "double-signal") == 0) {
    registerExitStep(faultAgain);
    writeThroughNull();
#ifndef _WIN32
  } else if (std::strcmp(mode, "two-threads") == 0) {
    faultWorkerWhileEnding = argc > 2 && std::strcmp(argv[2], "fault-worker-while-ending") == 0;
    waitWithWorker();
  } else if (std::strcmp(mode, "thread-fault-handler") == 0 && argc == 3) {
    for (const OwnHandlerCase& known : OwnHandlerCases) {
      if (std::strcmp(argv[2], known.name) == 0) faultWithOwnHandler(known);
    }
    return usage();
#else
  } else if (std::strcmp(mode, "console-event") == 0 && argc == 3) {
    // Handed to the handler on a thread of its own, as Windows delivers console events.
    for (const ConsoleEvent& known : ConsoleEvents) {
      if (std::strcmp(argv[2], known.name) == 0) {
        std::thread([event = known.event] { handleConsoleEvent(event); }).join();
      }
    }
    return usage();
#endif
  } else if (std::strcmp(mode, "thread-fault") == 0) {
    std::thread worker(faultOnWorker);
    worker.join();
  } else {
    return usage();
  }
  endProgram(0);
}
