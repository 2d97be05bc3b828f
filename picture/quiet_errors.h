// Keeps the decoders' own complaints off the standard error stream while a picture decodes, so
// that the one line of the picture code is the only message a player sees. Each system defines
// it in a file of its own (quiet_errors.cpp, quiet_errors_windows.cpp).
#pragma once

namespace pilework {

// Sends the standard error stream nowhere for as long as it lives, and back after.
class QuietStandardError {
 public:
  QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError();

 private:
  int saved_ = -1;  // the stream's own descriptor, duplicated; -1 when it was not moved
};

}  // namespace pilework
