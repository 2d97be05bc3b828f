// The text of a failure report, built without allocating so that a signal handler can build it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pilework {

// A report is built in this many characters, the last always the terminator.
inline constexpr std::size_t ReportCapacity = 1024;

// The text of failure code `code` (0 to 17), or null for any other code.
const char* failureText(std::int32_t code);

// Writes the report for `code` at `site` into `out` and returns its length (at most
// ReportCapacity - 1). `moduleName` and `functionName` may be null (absent).
std::size_t buildReport(char (&out)[ReportCapacity], std::int32_t code, std::int32_t site,
                        const char* moduleName, const char* functionName);

}  // namespace pilework
