// The run record: one JSON object per line, appended to a file that many runs, and many PCs'
// runs put together, share. Each line is complete on its own and carries who wrote it and when.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vn {

// Raised whenever an event or field changes meaning, is renamed or goes (doc/record.md).
constexpr int kRecordFormatVersion = 1;

enum class RecordDurability {
  kFlushed,  // handed to the system whole
  kOnDisk,   // and on the disk before Write returns
};

// One event before the common fields: its name, its own fields in order, how durable.
struct RecordEvent {
  std::string name;
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  RecordDurability durability = RecordDurability::kFlushed;
};

// What every line of one run carries besides its event.
struct RunIdentity {
  std::string runId;
  std::string computer;
  std::string toolVersion;
};

// A fresh run id, this computer's name and this build's version.
RunIdentity MakeRunIdentity();

// A random id in the form of a version 4 UUID; from the time and the tick counter when the
// system's random source fails.
std::string NewRunId();

// "2024-05-13T10:15:02.123Z".
std::string FormatUtc(const platform::UtcTime& time);

// Bytes in lower-case hexadecimal.
using platform::HexText;

// The line for `event`, with its "\n". Text that is not UTF-8 (a path in the ANSI code page, a
// serial's odd bytes) has those bytes replaced by U+FFFD rather than stopping the record.
std::string ComposeRecordLine(const RunIdentity& identity, const platform::UtcTime& time,
                              const RecordEvent& event);

class RecordWriter {
 public:
  using Clock = std::function<platform::UtcTime()>;

  explicit RecordWriter(RunIdentity identity, Clock clock = platform::UtcNow);

  // Opens `path` for appending, creating it when missing. A failure's reason is one line
  // naming the file and the system's reason.
  platform::Status Open(const std::string& path);

  // Appends the event's line whole, flushed, and for kOnDisk synced to the disk. A failure's
  // reason is one line naming the file and the system's reason.
  platform::Status Write(const RecordEvent& event);

  const RunIdentity& identity() const { return identity_; }

 private:
  RunIdentity identity_;
  Clock clock_;
  std::string path_;
  platform::AppendFile file_;
};

}  // namespace vn
