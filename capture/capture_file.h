// A capture file: JSON lines as the capture library appends them. Each run of a program that
// loaded the library starts with a header line; a call line follows for every call:
//   {"format":"vn818-capture","version":1,"date":...,"program":...,"library":...}
//   {"n":1,"op":"LinkOpen","in":{"port":-1},"out":{"result":1,"err":0},"t":12,"us":3}
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "call_record.h"

namespace vn::capture {

constexpr const char* kFormatName = "vn818-capture";
constexpr int kFormatVersion = 1;

struct RecordedCall {
  std::size_t line = 0;  // in the file, from 1
  Op op = Op::LinkOpen;
  Json in;
  Json out;
  Json image;  // downloads: "bytes", "sha256" and, when the bytes were kept, "file"
};

struct CaptureRun {
  Json header;
  std::vector<RecordedCall> calls;
};

// Reads every run of a capture. False with "<source>:<line>: <what>" for a file that holds no
// run, a line that is not a JSON object, a header of another format or version, a call the
// replay could not answer, or a last line cut short (no line end: the writer stopped in it).
bool ParseCapture(std::string_view text, std::string_view source, std::vector<CaptureRun>& runs,
                  std::string& error);

// The JSON text of one line, never failing on bytes that are not UTF-8 (a path in the
// system's code page): those become U+FFFD.
std::string LineText(const Json& line);

}  // namespace vn::capture
