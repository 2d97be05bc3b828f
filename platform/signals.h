// The handlers that turn fatal signals and processor faults into failure reports.
#pragma once

namespace pilework {

// Installs one handler for interrupt, illegal instruction, floating-point error, segmentation
// violation, termination request and abort, with an alternate stack so that a stack overflow
// still reaches it. Called once by start-up on the main thread.
void installFailureHandlers();

// Called first thing on every thread the platform starts: gives the thread an alternate signal
// stack and keeps the asynchronous signals (interrupt, termination) for the main thread.
void prepareWorkerThread();

}  // namespace pilework
