// The failure report text: the codes the game raises, every form of the location part, and the
// cap.
#include "platform/runtime/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "expected_reports.h"
#include "platform/runtime/runtime.h"

namespace pilework {
namespace {

std::string reportFor(std::int32_t code, std::int32_t site, const char* moduleName,
                      const char* functionName) {
  char out[ReportCapacity];
  const std::size_t length = buildReport(out, code, site, moduleName, functionName);
  EXPECT_EQ(out[length], '\0') << "report not terminated";
  return std::string(out, length);
}

// The codes the game raises, each with the text its report shows.
TEST(ReportTest, RaisedCodesShowTheirTexts) {
  for (const reports::RaisedCode& raised : reports::RaisedCodes) {
    EXPECT_EQ(reportFor(raised.code, NoSite, GameModule, ""),
              reports::expectedReport(raised.code, NoSite))
        << "code " << raised.code;
  }
}

// Codes 0 to 17 have a text, shown in brackets; no other code has one.
TEST(ReportTest, OnlyCodesZeroToSeventeenHaveATextInBrackets) {
  for (std::int32_t code = -1; code <= 18; ++code) {
    const char* text = failureText(code);
    const std::string report = reportFor(code, NoSite, GameModule, "");
    const std::string number = "error " + std::to_string(code);
    if (code >= 0 && code <= 17) {
      ASSERT_NE(text, nullptr) << "code " << code;
      EXPECT_NE(report.find(number + " (" + text + ") in"), std::string::npos) << report;
    } else {
      EXPECT_EQ(text, nullptr) << "code " << code;
      EXPECT_NE(report.find(number + " in"), std::string::npos) << report;
    }
  }
}

TEST(ReportTest, Forms) {
  constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t code;
    std::int32_t site;
    const char* moduleName;
    const char* functionName;
    const char* expected;
  };
  const Case cases[] = {
      // A status site on the main thread.
      {2, 25, "Pilework", "",
       "\r\nAborting due to runtime error 2 (file not found) at line 25 of Pilework::()\r\n\r\n"},
      // A signal on the main thread: no site, "in".
      {12, -1, "Pilework", "",
       "\r\nAborting due to runtime error 12 (\"segmentation violation\" signal) in "
       "Pilework::()\r\n\r\n"},
      // A signal on a thread without context.
      {12, -1, nullptr, nullptr,
       "\r\nAborting due to runtime error 12 (\"segmentation violation\" signal)\r\n\r\n"},
      // Site 0 counts as no site.
      {6, 0, "Pilework", "",
       "\r\nAborting due to runtime error 6 (out of bounds array access) in Pilework::()\r\n\r\n"},
      // A named function, and a module with no function.
      {7, 53, "Pilework", "spawnPiece",
       "\r\nAborting due to runtime error 7 (null pointer access) at line 53 of "
       "Pilework::spawnPiece()\r\n\r\n"},
      {7, 53, "Pilework", nullptr,
       "\r\nAborting due to runtime error 7 (null pointer access) at line 53 of "
       "Pilework()\r\n\r\n"},
      {1, -1, "Pilework", nullptr,
       "\r\nAborting due to runtime error 1 (illegal function call) in Pilework()\r\n\r\n"},
      // No module: the function name alone is not shown.
      {3, 30, nullptr, "loadPieceImages",
       "\r\nAborting due to runtime error 3 (file I/O error) at line 30\r\n\r\n"},
      // Code 0 has the empty text.
      {0, 22, "Pilework", "",
       "\r\nAborting due to runtime error 0 () at line 22 of Pilework::()\r\n\r\n"},
      // Codes without a text, the extremes included.
      {18, 22, "Pilework", "",
       "\r\nAborting due to runtime error 18 at line 22 of Pilework::()\r\n\r\n"},
      {-1, -1, "Pilework", "", "\r\nAborting due to runtime error -1 in Pilework::()\r\n\r\n"},
      {Min, Max, nullptr, nullptr,
       "\r\nAborting due to runtime error -2147483648 at line 2147483647\r\n\r\n"},
      {Max, Min, nullptr, nullptr, "\r\nAborting due to runtime error 2147483647\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportFor(c.code, c.site, c.moduleName, c.functionName), c.expected)
        << "code " << c.code << ", site " << c.site;
  }
}

TEST(ReportTest, LongNamesAreCutAt1023Characters) {
  const std::string longModule(2000, 'M');
  const std::string report = reportFor(6, 44, longModule.c_str(), "");
  const std::string start =
      "\r\nAborting due to runtime error 6 (out of bounds array access) at line 44 of ";
  ASSERT_EQ(report.size(), ReportCapacity - 1);
  EXPECT_EQ(report.substr(0, start.size()), start);
  EXPECT_EQ(report.find_first_not_of('M', start.size()), std::string::npos);

  // A name that leaves room for part of the ending keeps exactly that part.
  const std::string fitting(ReportCapacity - 1 - start.size() - 4, 'M');
  EXPECT_EQ(reportFor(6, 44, fitting.c_str(), ""), start + fitting + "::()");
}

}  // namespace
}  // namespace pilework
