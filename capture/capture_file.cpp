#include "capture_file.h"

namespace vn::capture {

namespace {

// Empty when `line` is a usable call line.
std::string ReadCall(const Json& line, RecordedCall& call) {
  const Json& op = line.value("op", Json());
  if (!op.is_string()) return "a line with neither \"format\" nor \"op\"";
  std::optional<Op> found = FindOp(op.get<std::string>());
  if (!found) return "unknown operation " + op.get<std::string>();
  call.op = *found;
  call.in = line.value("in", Json());
  call.out = line.value("out", Json());
  call.image = line.value("image", Json());
  if (!call.in.is_object()) return "\"in\" is not an object";
  return CheckOutputs(call.op, call.out);
}

}  // namespace

std::string LineText(const Json& line) {
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool ParseCapture(std::string_view text, std::string_view source, std::vector<CaptureRun>& runs,
                  std::string& error) {
  runs.clear();
  auto fail = [&](std::size_t number, const std::string& what) {
    error = std::string(source) + ":" + std::to_string(number) + ": " + what;
    return false;
  };
  std::size_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    ++number;
    if (end == std::string_view::npos) {
      return fail(number, "the last line is cut short (no line end): the capture did not finish");
    }
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    Json value = Json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return fail(number, "not a JSON object");
    if (value.contains("format")) {
      if (value["format"] != kFormatName) return fail(number, "not a capture of the link library");
      if (value.value("version", Json()) != kFormatVersion) {
        return fail(number, "unknown format version " + LineText(value.value("version", Json())) +
                                " (this build reads version " + std::to_string(kFormatVersion) +
                                ")");
      }
      runs.push_back({value, {}});
      continue;
    }
    if (runs.empty()) return fail(number, "a call before the capture's first line");
    RecordedCall call;
    call.line = number;
    std::string what = ReadCall(value, call);
    if (!what.empty()) return fail(number, what);
    runs.back().calls.push_back(std::move(call));
  }
  if (runs.empty()) {
    error = std::string(source) + ": no capture in the file";
    return false;
  }
  return true;
}

}  // namespace vn::capture
