#include "catalogue/catalogue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace vn {

namespace {

ShownError Show(const Host& host, int code, std::string text) {
  Print(host, "%s", text.c_str());
  // A record of the failure keeps the words, not the line ends that place them on the console.
  const std::size_t first = text.find_first_not_of("\r\n");
  const std::size_t last = text.find_last_not_of("\r\n");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  return {code, std::move(text)};
}

ShownError ShowErrorLine(const Host& host, const char* prefix, const char* colon, LinkError code) {
  char text[kMessageTextSize];
  LoadErrorText(code, text);
  const int number = static_cast<int>(code);
  return Show(host, number,
              std::string(prefix) + colon + " " + text + "(" + std::to_string(number) + ")\n");
}

}  // namespace

void LoadErrorText(std::uint32_t code, char* text) {
  text[0] = '\0';
  // A string table identifier is 16 bits: a larger one names no row.
  if (code <= 65535u - 10000u) {
    platform::LoadResourceString(code + 10000u, text, kMessageTextSize);
  }
  if (text[0] == '\0') std::strcpy(text, "Unknown error");
}

ShownError PrintLinkErrorLine(const Host& host, LinkError code) {
  return ShowErrorLine(host, "Error", kWideColon, code);
}

ShownError PrintBoardErrorLine(const Host& host, bool oldPcb, LinkError code) {
  return ShowErrorLine(host, oldPcb ? "Error (Old PCB)" : "Error (New PCB)", kWideColon, code);
}

ShownError PrintPlainErrorLine(const Host& host, LinkError code) {
  return ShowErrorLine(host, "Error", ":", code);
}

ShownError PrintFailureLine(const Host& host, int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  return Show(host, code, std::string(text.data(), text.size() - 1));
}

}  // namespace vn
