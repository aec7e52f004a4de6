// Reading a run record back: its events line by line, and the downloads that a run announced
// but never saw finish (a power cut or a killed process mid-transfer).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/status.h"
#include "record/events.h"

namespace vn {

struct RecordContents {
  std::vector<nlohmann::json> events;  // every whole line that is a JSON object, in file order
  std::vector<std::string> warnings;   // one line per line passed over, naming it
};

// Reads the record in `text`. A line that does not parse, is not an object, or is the last
// and lacks its newline (torn by a crash mid-write) is passed over with a warning; nothing in
// a record makes reading fail.
RecordContents ParseRecord(const std::string& text);

// Reads the record file `path`. A missing file is an empty record; a failure, whose reason
// names the file, only when a file that is there cannot be read.
platform::Status ReadRecordFile(const std::string& path, RecordContents& contents);

// What the start of a run needs of an earlier record: the downloads still unfinished, and a
// line for each line that should have told of a download and could not be read.
struct RecordScan {
  std::vector<UnfinishedDownload> unfinished;  // in the order announced
  std::vector<std::string> warnings;
};

// Reads the record file `path` as FindUnfinishedDownloads reads its events, in one pass with
// little memory: only the lines that may be downloads' are made into objects, so a record that
// many PCs share for years starts a run quickly. A missing file is an empty record; a failure,
// whose reason names the file, only when a file that is there cannot be read. `blockSize`: how
// much is read at a time (a line longer than a block is read whole all the same).
platform::Status ScanRecordFile(const std::string& path, RecordScan& scan,
                                std::size_t blockSize = std::size_t{4} << 20);

// The downloads announced without an outcome in the same run (same run id, printer serial and
// component), in the order announced. One that a later run sent the same component to the same
// printer successfully is no longer unfinished: the printer holds a whole image again.
std::vector<UnfinishedDownload> FindUnfinishedDownloads(const std::vector<nlohmann::json>& events);

}  // namespace vn
