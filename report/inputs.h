// The report's inputs: record files, folders of them, standard input; read in blocks and cut
// into lines, every line handed to the fleet as it comes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fleet.h"

namespace vn::report {

// A line longer than this is no record line; it is skipped without being kept whole.
inline constexpr std::size_t kMaxLineBytes = 1 << 20;

// Reads one stream into the fleet, line by line. Counts the lines it skips (not a whole JSON
// object, another format, a field missing, or a last line without its line end: torn while it
// was written). Blank lines are no lines.
class LineFeeder {
 public:
  LineFeeder(Fleet& fleet, std::uint64_t& sequence) : fleet_(fleet), sequence_(sequence) {}

  // The next bytes of the stream, in any cut.
  void Feed(std::string_view bytes);
  // The end of the stream: what is left without a line end is a torn line.
  void Finish();

  std::uint64_t Lines() const { return lines_; }
  std::uint64_t Skipped() const { return skipped_; }
  std::uint64_t FirstSkipped() const { return firstSkipped_; }  // its line number, from 1

 private:
  void Line(std::string_view line);
  void Skip();

  Fleet& fleet_;
  std::uint64_t& sequence_;
  RecordLine record_;
  std::string pending_;    // the start of a line whose end has not come yet
  bool overlong_ = false;  // the pending line passed kMaxLineBytes and is being skipped
  std::uint64_t lines_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t firstSkipped_ = 0;
};

// Reads every RECORD (a file, a folder with every *.jsonl in it and below, or "-" for
// `standardInput`) into the fleet, in the order given. Appends to `messages` one line for each
// input with skipped lines and one for each input that cannot be read. False when an input
// could not be read (the others are read all the same).
bool ReadInputs(const std::vector<std::string>& records, std::FILE* standardInput, Fleet& fleet,
                std::vector<std::string>& messages);

}  // namespace vn::report
