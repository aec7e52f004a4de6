#include "record/record.h"

#include <cstdio>
#include <utility>

namespace vn {

namespace {
// The names every line begins with; no event's own field takes one of them.
constexpr const char* kFormatKey = "format";
constexpr const char* kRunKey = "run";
constexpr const char* kTimeKey = "time";
constexpr const char* kComputerKey = "computer";
constexpr const char* kToolKey = "tool";
constexpr const char* kEventKey = "event";
}  // namespace

RunIdentity MakeRunIdentity() {
  return RunIdentity{NewRunId(), platform::ComputerName(), VN818FW_VERSION};
}

std::string NewRunId() {
  unsigned char bytes[16] = {};
  if (!platform::RandomBytes(bytes, sizeof bytes)) {
    // Unlikely; the time to the millisecond and the tick counter still part two runs.
    platform::UtcTime now = platform::UtcNow();
    std::uint32_t tick = platform::TickCount();
    std::uint32_t parts[4] = {
        static_cast<std::uint32_t>(now.year * 10000 + now.month * 100 + now.day),
        static_cast<std::uint32_t>(now.hour * 10000000 + now.minute * 100000 + now.second * 1000 +
                                   now.millisecond),
        tick, tick * 2654435761u};
    for (int i = 0; i < 16; ++i)
      bytes[i] = static_cast<unsigned char>(parts[i / 4] >> (8 * (i % 4)));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  std::string hex = HexText(bytes, sizeof bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string FormatUtc(const platform::UtcTime& time) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", time.year, time.month,
                time.day, time.hour, time.minute, time.second, time.millisecond);
  return text;
}

std::string ComposeRecordLine(const RunIdentity& identity, const platform::UtcTime& time,
                              const RecordEvent& event) {
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line[kFormatKey] = kRecordFormatVersion;
  line[kRunKey] = identity.runId;
  line[kTimeKey] = FormatUtc(time);
  line[kComputerKey] = identity.computer;
  line[kToolKey] = identity.toolVersion;
  line[kEventKey] = event.name;
  if (event.fields.is_object()) {
    // The common fields stay what they are, whatever an event's fields say.
    for (const auto& [key, value] : event.fields.items()) {
      if (!line.contains(key)) line[key] = value;
    }
  }
  // Compact: no line breaks inside the object, so one object is one line.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

RecordWriter::RecordWriter(RunIdentity identity, Clock clock)
    : identity_(std::move(identity)), clock_(std::move(clock)) {}

bool RecordWriter::Open(const std::string& path, std::string& reason) {
  path_ = path;
  std::string why;
  if (!file_.Open(path, why)) {
    reason = "The record file " + path + " cannot be opened: " + why;
    return false;
  }
  return true;
}

bool RecordWriter::Write(const RecordEvent& event, std::string& reason) {
  std::string why;
  if (!file_.AppendLine(ComposeRecordLine(identity_, clock_(), event), why)) {
    reason = "The record file " + path_ + " cannot be written: " + why;
    return false;
  }
  if (event.durability == RecordDurability::kOnDisk && !file_.Sync(why)) {
    reason = "The record file " + path_ + " cannot be saved to the disk: " + why;
    return false;
  }
  return true;
}

}  // namespace vn
