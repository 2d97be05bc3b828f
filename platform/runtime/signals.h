// The handlers that turn fatal signals and processor faults into failure reports.
#pragma once

namespace pilework {

// Installs one handler for interrupt, illegal instruction, floating-point error, segmentation
// violation, termination request and abort, with an alternate stack so that a stack overflow
// still reaches it, and all six blocked while it runs, so that handlers never nest on a thread
// however many signals come. Called once by start-up on the main thread.
void installFailureHandlers();

// Called by the exit sequence on the thread that runs it, which may be inside the handler with
// all six signals blocked: unblocks the four that a fault or an abort raises, so that a fault in
// an exit step still reaches the handler (and ends the process with the first failure's report)
// instead of killing the process without one.
void letFaultsThrough();

// Gives the calling thread a handler of its own for its processor faults (a memory access, an
// illegal instruction, an arithmetic fault; not the same signals sent to it), which the failure
// handler calls first: it may end the fault its own way and never return, or return, and the fault
// raises its failure as usual. It must be async-signal-safe. nullptr takes it away. Defined by the
// POSIX build, whose window thread tells faults of a display that went away from others with it.
void setThreadFaultHandler(void (*handler)());

// Called first thing on the window thread (and on the relay of a compositor without a seat):
// gives the first such thread an alternate signal stack of its own (a second worker gets none)
// and blocks interrupt and termination in it, so that those, sent to the process, are handled on
// the main thread.
void prepareWorkerThread();

// Called last thing on such a thread: takes its alternate stack, which is static memory, off the
// thread before it ends (nothing at thread exit may take it for a mapping to unmap, as
// AddressSanitizer would) and frees it for the next worker.
void finishWorkerThread();

}  // namespace pilework
