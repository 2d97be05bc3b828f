// Linked into each test program on Windows: files open as bytes, not as text, unless a call asks
// for text. GoogleTest reads what a death test wrote on standard error back from a file, and in
// text mode the C library would drop every \r of a report before the test could compare it.
#include <fcntl.h>
#include <stdlib.h>

namespace {

const bool binaryFiles = [] {
  _fmode = _O_BINARY;
  return true;
}();

}  // namespace
