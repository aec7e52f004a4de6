// The message catalogue: the English text of a link library error code, and the error line
// forms every part of the tool reports its failures with. It makes the lines; showing them is
// the caller's (Show in seams/host.h), so that a failure can be reported later exactly as the
// console showed it.
#pragma once

#include <cstdint>
#include <string>

#include "link/link_api.h"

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

// A line to show for a failure: the bytes exactly as the console gets them, line ends
// included, and the number it carries.
struct ErrorLine {
  int code = 0;
  std::string bytes;
  // The failure as a record keeps it: the words, not the line ends that place them.
  ShownError Shown() const;
};

// Puts the catalogue text of `code` (identifier code + 10000) into `text`, a buffer of 260
// characters, or "Unknown error" when the catalogue has no such row.
void LoadErrorText(std::uint32_t code, char* text);

// "Error", 0x81 0x46, " %s(%d)\n" with the catalogue text of `code` and the code.
ErrorLine LinkErrorLine(LinkError code);
// The same with "Error (Old PCB)" or "Error (New PCB)" in place of "Error".
ErrorLine BoardErrorLine(bool oldPcb, LinkError code);
// "Error: %s(%d)\n".
ErrorLine PlainErrorLine(LinkError code);

#if defined(__MINGW32__)
#define VN_PRINTF_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define VN_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define VN_PRINTF_FORMAT(f, a)
#endif

// `format` filled in like printf, carrying `code`.
VN_PRINTF_FORMAT(2, 3) ErrorLine FailureLine(int code, const char* format, ...);

}  // namespace vn
