// The failure report: the code, its text, the check site and where it happened, in one fixed
// buffer. Nothing here allocates, locks or calls the C library's formatting, so a signal handler
// can build a report.
#include "platform/runtime/report.h"

#include <string_view>

#include "platform/runtime/decimal.h"

namespace pilework {

namespace {

// The texts of codes 0 to 17, as " (%s)" shows them.
constexpr const char* FailureTexts[] = {
    "",
    "illegal function call",
    "file not found",
    "file I/O error",
    "out of memory",
    "illegal resume",
    "out of bounds array access",
    "null pointer access",
    "no priviledges",
    "\"interrupted\" signal",
    "\"illegal instruction\" signal",
    "\"floating point error\" signal",
    "\"segmentation violation\" signal",
    "\"termination request\" signal",
    "\"abnormal termination\" signal",
    "\"quit request\" signal",
    "return without gosub",
    "end of file",
};
constexpr std::uint32_t TextCount = sizeof FailureTexts / sizeof FailureTexts[0];

// Appends to the report buffer as much as still fits, keeping the last place for the terminator.
class ReportWriter {
 public:
  explicit ReportWriter(char (&out)[ReportCapacity]) : out_(out) {}

  void text(std::string_view text) {
    for (const char c : text) {
      if (length_ == ReportCapacity - 1) return;
      out_[length_++] = c;
    }
  }

  void number(std::int32_t value) {
    DecimalDigits digits{};
    text(writeDecimal(value, digits));
  }

  std::size_t finish() {
    out_[length_] = '\0';
    return length_;
  }

 private:
  char (&out_)[ReportCapacity];
  std::size_t length_ = 0;
};

}  // namespace

const char* failureText(std::int32_t code) {
  const auto index = static_cast<std::uint32_t>(code);
  return index < TextCount ? FailureTexts[index] : nullptr;
}

std::size_t buildReport(char (&out)[ReportCapacity], std::int32_t code, std::int32_t site,
                        const char* moduleName, const char* functionName) {
  ReportWriter report(out);
  report.text("\r\nAborting due to runtime error ");
  report.number(code);
  if (const char* text = failureText(code)) {
    report.text(" (");
    report.text(text);
    report.text(")");
  }
  if (site > 0) {
    report.text(" at line ");
    report.number(site);
  }
  if (moduleName != nullptr) {
    report.text(site > 0 ? " of " : " in ");
    report.text(moduleName);
    if (functionName != nullptr) {
      report.text("::");
      report.text(functionName);
    }
    report.text("()");
  }
  report.text("\r\n\r\n");
  return report.finish();
}

}  // namespace pilework
