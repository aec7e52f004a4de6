// The message catalogue: the English text of a link library error code, and the error line
// forms every part of the tool prints its failures with. Each printing function gives back
// what it showed, so that a failure can be reported later exactly as the console showed it.
#pragma once

#include <cstdint>
#include <string>

#include "host.h"

namespace vn {

constexpr int kMessageTextSize = 260;  // a catalogue text: 259 characters and a terminator

// The two bytes that follow "Error" in the link error lines: a full-width colon in Shift-JIS,
// written to the console unchanged.
constexpr const char* kWideColon = "\x81\x46";

// A failure as the console showed it: its number (the link error code or the result that the
// line carries; 0 for a line without one) and the line's text without its line ends.
struct ShownError {
  int code = 0;
  std::string text;
};

// Puts the catalogue text of `code` (identifier code + 10000) into `text`, a buffer of 260
// characters, or "Unknown error" when the catalogue has no such row.
void LoadErrorText(std::uint32_t code, char* text);

// "Error", 0x81 0x46, " %s(%d)\n" with the catalogue text of `code` and the code.
ShownError PrintLinkErrorLine(const Host& host, LinkError code);
// The same with "Error (Old PCB)" or "Error (New PCB)" in place of "Error".
ShownError PrintBoardErrorLine(const Host& host, bool oldPcb, LinkError code);
// "Error: %s(%d)\n".
ShownError PrintPlainErrorLine(const Host& host, LinkError code);

// Prints `format` like Print and gives back the text shown, with `code`.
VN_PRINTF_FORMAT(3, 4)
ShownError PrintFailureLine(const Host& host, int code, const char* format, ...);

}  // namespace vn
