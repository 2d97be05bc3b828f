// The handlers that turn the six fatal signals, processor faults included, into failure reports.
//
// One handler serves interrupt, illegal instruction, floating-point error, segmentation violation,
// termination request and abort. It runs on an alternate stack, so that a stack overflow still
// reaches it, and with its own signal left unblocked, so that a second fault inside the exit
// sequence reaches it again instead of killing the process outright. The kernel already delivers
// memory faults as SIGSEGV and integer division faults as SIGFPE; floating-point exceptions stay
// masked. Every other signal keeps its default action.
#include "platform/runtime/signals.h"

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/runtime/runtime.h"

namespace pilework {

namespace {

struct HandledSignal {
  int number;
  std::int32_t code;
};

constexpr HandledSignal HandledSignals[] = {
    {SIGINT, InterruptedSignal},   {SIGILL, IllegalInstructionSignal},
    {SIGFPE, FloatingPointSignal}, {SIGSEGV, SegmentationSignal},
    {SIGTERM, TerminationSignal},  {SIGABRT, AbortSignal},
};

// Room for the handler, the report and the exit steps that it runs.
constexpr std::size_t AlternateStackSize = std::size_t{256} * 1024;
// The main thread's alternate stack, and the one of the single worker (the window thread).
alignas(16) unsigned char mainThreadStack[AlternateStackSize];
alignas(16) unsigned char workerThreadStack[AlternateStackSize];
// Whether a running worker has workerThreadStack; another worker meanwhile gets none.
std::atomic<bool> workerStackTaken{false};
// Whether the calling thread is the worker that has workerThreadStack.
thread_local bool ownsWorkerStack = false;

void onFailureSignal(int number) {
  for (const HandledSignal& handled : HandledSignals) {
    if (handled.number == number) {
      // No module: the report names the calling thread's context.
      raiseFailure(handled.code, NoSite, nullptr);
    }
  }
}

void useAlternateStack(unsigned char* stack) {
  stack_t alternate = {};
  alternate.ss_sp = stack;
  alternate.ss_size = AlternateStackSize;
  alternate.ss_flags = 0;
  sigaltstack(&alternate, nullptr);
}

}  // namespace

void installFailureHandlers() {
  useAlternateStack(mainThreadStack);
  struct sigaction action = {};
  action.sa_handler = onFailureSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  for (const HandledSignal& handled : HandledSignals) {
    sigaction(handled.number, &action, nullptr);
  }
}

void prepareWorkerThread() {
  ownsWorkerStack = !workerStackTaken.exchange(true);
  if (ownsWorkerStack) {
    useAlternateStack(workerThreadStack);
  }
  // Interrupt and termination sent to the process belong to the main thread, whose report names
  // the game.
  sigset_t mainThreadOnly;
  sigemptyset(&mainThreadOnly);
  sigaddset(&mainThreadOnly, SIGINT);
  sigaddset(&mainThreadOnly, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &mainThreadOnly, nullptr);
}

void finishWorkerThread() {
  if (!ownsWorkerStack) return;
  stack_t noStack = {};
  noStack.ss_flags = SS_DISABLE;
  sigaltstack(&noStack, nullptr);
  ownsWorkerStack = false;
  workerStackTaken.store(false);
}

}  // namespace pilework
