// The handlers that turn the six fatal signals, processor faults included, into failure reports.
//
// One handler serves interrupt, illegal instruction, floating-point error, segmentation violation,
// termination request and abort. It runs on an alternate stack, so that a stack overflow still
// reaches it, with all six blocked, so that a burst of signals cannot pile handler on handler on
// one thread until the alternate stack is gone. The first failure wins and the rest must not
// disturb its exit sequence:
// - a signal sent from outside the process (kill, tgkill, sigqueue) that finds the process
//   already ending returns at once; the exit sequence in progress ends the process;
// - anything else, a processor fault or a signal the process raised itself (abort), raises its
//   failure: the first one builds the report, a later one on another thread waits there for the
//   process to end, and one on the thread that runs the exit sequence ends the process at once.
// A thread may look at its own processor faults first (setThreadFaultHandler).
// The thread that runs the exit sequence lets the fault signals through again (letFaultsThrough),
// since a processor fault under a blocked signal would kill the process without a report; there a
// sent signal can interrupt an exit step once, and returns at once.
// The kernel already delivers memory faults as SIGSEGV and integer division faults as SIGFPE;
// floating-point exceptions stay masked. Every other signal keeps its default action.
#include "platform/runtime/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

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

// The calling thread's own handler of its processor faults, if it has one. Atomic, since the
// signal handler that reads it can interrupt its thread's store.
using FaultHandler = void (*)();
thread_local std::atomic<FaultHandler> threadFaultHandler{nullptr};
static_assert(std::atomic<FaultHandler>::is_always_lock_free);

// Whether the signal was sent by another process rather than raised by a fault or by this
// process itself (abort and raise send it with the process's own id).
bool sentFromOutside(const siginfo_t* info) {
  const bool sent =
      info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL;
  return sent && info->si_pid != getpid();
}

// Whether the signal is the kernel's word of a fault of the calling thread's own instructions,
// rather than one sent by kill, tgkill or raise (their codes are not positive).
bool processorFault(int number, const siginfo_t* info) {
  return (number == SIGSEGV || number == SIGILL || number == SIGFPE) && info->si_code > 0;
}

void onFailureSignal(int number, siginfo_t* info, void* /*machineContext*/) {
  if (sentFromOutside(info) && programEnding()) return;
  if (processorFault(number, info)) {
    if (const FaultHandler handler = threadFaultHandler.load()) handler();
  }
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
  action.sa_sigaction = onFailureSignal;
  sigemptyset(&action.sa_mask);
  for (const HandledSignal& handled : HandledSignals) {
    sigaddset(&action.sa_mask, handled.number);
  }
  action.sa_flags = SA_ONSTACK | SA_SIGINFO;
  for (const HandledSignal& handled : HandledSignals) {
    sigaction(handled.number, &action, nullptr);
  }
}

void letFaultsThrough() {
  sigset_t faults;
  sigemptyset(&faults);
  for (const int number : {SIGILL, SIGFPE, SIGSEGV, SIGABRT}) {
    sigaddset(&faults, number);
  }
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}

void setThreadFaultHandler(void (*handler)()) { threadFaultHandler.store(handler); }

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
