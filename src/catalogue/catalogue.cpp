/*
 * Turns link error codes into console error lines: CodeLine looks up the catalogue text and
 * formats "prefix, colon, space, text(code)" with a line end, and the three public forms differ
 * only in prefix and colon. FailureLine formats free text instead.
 */
#include "catalogue/catalogue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace vn {

namespace {

// Example: PlainErrorLine(1006) gives "Error: " plus catalogue text, then "(1006)\n".
ErrorLine CodeLine(const char* prefix, const char* colon, LinkError code) {
  char text[kMessageTextSize];
  LoadErrorText(code, text);
  const int number = static_cast<int>(code);
  return {number, std::string(prefix) + colon + " " + text + "(" + std::to_string(number) + ")\n"};
}

}  // namespace

ShownError ErrorLine::Shown() const {
  const std::size_t first = bytes.find_first_not_of("\r\n");
  const std::size_t last = bytes.find_last_not_of("\r\n");
  // A line that is empty or only line ends gives empty text.
  return {code, first == std::string::npos ? std::string() : bytes.substr(first, last - first + 1)};
}

void LoadErrorText(std::uint32_t code, char* text) {
  text[0] = '\0';
  // A string table identifier is 16 bits: a larger one names no row.
  if (code <= 65535u - 10000u) {
    platform::LoadResourceString(code + 10000u, text, kMessageTextSize);
  }
  if (text[0] == '\0') std::strcpy(text, "Unknown error");
}

ErrorLine LinkErrorLine(LinkError code) {
  return CodeLine("Error", kWideColon, code);
}

ErrorLine BoardErrorLine(bool oldPcb, LinkError code) {
  return CodeLine(oldPcb ? "Error (Old PCB)" : "Error (New PCB)", kWideColon, code);
}

ErrorLine PlainErrorLine(LinkError code) {
  return CodeLine("Error", ":", code);
}

ErrorLine FailureLine(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // The first pass only measures and consumes `args`, so the second pass needs the copy. A
  // negative length leaves the text empty.
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  return {code, std::string(text.data(), text.size() - 1)};
}

}  // namespace vn
