/*
 * Builds and appends the run record's lines. MakeRunIdentity pairs a fresh run id with this
 * computer's name and version; ComposeRecordLine puts the six common fields first and the event's
 * own after them; RecordWriter appends one line per Write, syncing to the disk only for kOnDisk
 * events. Write's failure text names the path stored by Open, so Open comes first.
 */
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
  if (!platform::RandomBytes(bytes, sizeof bytes).ok()) {
    // Unlikely; the time to the millisecond and the tick counter still part two runs.
    platform::UtcTime now = platform::UtcNow();
    std::uint32_t tick = platform::TickCount();
    // Each word holds one part. The date becomes yyyymmdd and the time hhmmssmmm, so 10:15:02.123
    // gives 101502123, which is well within 32 bits.
    std::uint32_t parts[4] = {
        static_cast<std::uint32_t>(now.year * 10000 + now.month * 100 + now.day),
        static_cast<std::uint32_t>(now.hour * 10000000 + now.minute * 100000 + now.second * 1000 +
                                   now.millisecond),
        tick, tick * 2654435761u};
    // Byte i takes byte i % 4 of word i / 4, low byte first, so bytes 0 to 3 come from the date
    // word.
    for (int i = 0; i < 16; ++i)
      bytes[i] = static_cast<unsigned char>(parts[i / 4] >> (8 * (i % 4)));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  std::string hex = HexText(bytes, sizeof bytes);
  // The 32 hex digits are grouped 8-4-4-4-12.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::string FormatUtc(const platform::UtcTime& time) {
  // With fields in their usual ranges the text is 24 characters, so 40 leaves room.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", time.year, time.month,
                time.day, time.hour, time.minute, time.second, time.millisecond);
  return text;
}

std::string ComposeRecordLine(const RunIdentity& identity, const platform::UtcTime& time,
                              const RecordEvent& event) {
  // ordered_json keeps insertion order, so every line begins with the same six keys in the same
  // order.
  nlohmann::ordered_json line = nlohmann::ordered_json::object();
  line[kFormatKey] = kRecordFormatVersion;
  line[kRunKey] = identity.runId;
  line[kTimeKey] = FormatUtc(time);
  line[kComputerKey] = identity.computer;
  line[kToolKey] = identity.toolVersion;
  line[kEventKey] = event.name;
  // Fields that are not an object, such as null or an array, add nothing to the line.
  if (event.fields.is_object()) {
    // The common fields stay what they are, whatever an event's fields say.
    for (const auto& [key, value] : event.fields.items()) {
      // An event key that equals a common key is dropped rather than overwriting it.
      if (!line.contains(key)) line[key] = value;
    }
  }
  // Compact: no line breaks inside the object, so one object is one line.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

RecordWriter::RecordWriter(RunIdentity identity, Clock clock)
    : identity_(std::move(identity)), clock_(std::move(clock)) {}

platform::Status RecordWriter::Open(const std::string& path) {
  path_ = path;
  const platform::Status opened = file_.Open(path);
  if (!opened.ok()) {
    return platform::Status::Failure("The record file " + path +
                                     " cannot be opened: " + opened.reason());
  }
  return platform::Status::Ok();
}

platform::Status RecordWriter::Write(const RecordEvent& event) {
  // The clock is read per line, so each line carries its own time of writing.
  const platform::Status written = file_.AppendLine(ComposeRecordLine(identity_, clock_(), event));
  if (!written.ok()) {
    return platform::Status::Failure("The record file " + path_ +
                                     " cannot be written: " + written.reason());
  }
  // kFlushed ends here: the line is appended but not synced to the disk.
  if (event.durability != RecordDurability::kOnDisk) return platform::Status::Ok();
  const platform::Status synced = file_.Sync();
  if (!synced.ok()) {
    return platform::Status::Failure("The record file " + path_ +
                                     " cannot be saved to the disk: " + synced.reason());
  }
  return platform::Status::Ok();
}

}  // namespace vn
