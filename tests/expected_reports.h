// The failure reports the tests expect, built from their parts, the pattern that matches exactly
// one text on standard error, and start-up as far as a report needs it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/runtime/runtime.h"

namespace pilework::reports {

// Each code the game raises, with the text its report shows in brackets.
struct RaisedCode {
  std::int32_t code;
  const char* text;
};

inline constexpr RaisedCode RaisedCodes[] = {
    {IllegalFunctionCall, "illegal function call"},
    {FileNotFound, "file not found"},
    {FileIoError, "file I/O error"},
    {OutOfBoundsAccess, "out of bounds array access"},
    {NullPointerAccess, "null pointer access"},
    {InterruptedSignal, "\"interrupted\" signal"},
    {IllegalInstructionSignal, "\"illegal instruction\" signal"},
    {FloatingPointSignal, "\"floating point error\" signal"},
    {SegmentationSignal, "\"segmentation violation\" signal"},
    {TerminationSignal, "\"termination request\" signal"},
    {AbortSignal, "\"abnormal termination\" signal"},
};

// Where the game's own failures happen, as the report names it.
inline constexpr const char* InTheGame = "Pilework::()";

// The report of failure `code` (one of RaisedCodes) at check site `site` ("at line"; NoSite for
// none) in `place` ("of" after a site, else "in"; null for a thread that never set a context).
inline std::string expectedReport(std::int32_t code, std::int32_t site,
                                  const char* place = InTheGame) {
  std::string text = "?";
  for (const RaisedCode& raised : RaisedCodes) {
    if (raised.code == code) text = raised.text;
  }
  std::string report =
      "\r\nAborting due to runtime error " + std::to_string(code) + " (" + text + ")";
  if (site > 0) report += " at line " + std::to_string(site);
  if (place != nullptr) report += std::string(site > 0 ? " of " : " in ") + place;
  return report + "\r\n\r\n";
}

// A regular expression that matches exactly `text`.
inline std::string exactly(const std::string& text) {
  std::string pattern = "^";
  for (const char c : text) {
    if (std::strchr(".[]{}()*+?^$|\\", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// Start-up as far as failure reports need it: the game's context and the run-time's final step.
inline void startLikeTheGame() {
  setReportContext(GameModule, "");
  startRuntime();
}

}  // namespace pilework::reports
