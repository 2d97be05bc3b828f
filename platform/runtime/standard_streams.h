// The three standard streams, made safe to use before anything else opens a file.
#pragma once

namespace pilework {

// Puts /dev/null on each of standard input, output and error that the process was started
// without. Otherwise the next file or connection opened would take that number, and whatever
// the process writes to the stream, the failure report included, would go into it: with
// standard error closed, into the display's socket. Called first thing at start-up.
void openClosedStandardStreams();

// Where the failure report goes: a copy of standard error that openClosedStandardStreams keeps,
// so that the window layer may point standard error itself at /dev/null while a library that
// writes its own messages there runs, and a report raised meanwhile is not lost. Standard error
// itself when no copy was made. Async-signal-safe. (The POSIX build's.)
int reportDescriptor();

}  // namespace pilework
