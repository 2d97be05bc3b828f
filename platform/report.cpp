/*
 * Knows no failure texts and builds each report as an empty string of length 0.
 */
#include "platform/report.h"
namespace pilework {
const char* failureText(std::int32_t) { return nullptr; }
std::size_t buildReport(char (&out)[ReportCapacity], std::int32_t, std::int32_t, const char*, const char*) { out[0] = 0; return 0; }
}  // namespace pilework
