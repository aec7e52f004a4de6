/*
 * Reads the report's inputs into one Fleet. ReadInputs takes the arguments in order: "-" is
 * standard input, a folder gives its *.jsonl files below it in path order, anything else is opened
 * as a file. Each stream is read in 1 MiB blocks and fed to a LineFeeder, which cuts lines across
 * block edges, parses each and hands it to Fleet::Take with a sequence number shared by all
 * inputs. Unreadable inputs and skipped lines become messages; reading goes on past a failure.
 */
#include "inputs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace vn::report {

namespace fs = std::filesystem;

// Each pass takes the bytes up to the next line end. Past kMaxLineBytes the kept start is dropped
// and the line is counted and skipped once, when its end comes: a 3 MiB line in 1 MiB blocks keeps
// 1 MiB after the first block and is dropped during the second.
void LineFeeder::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view part = bytes.substr(0, end);
    if (!overlong_ && pending_.size() + part.size() > kMaxLineBytes) {
      overlong_ = true;
      pending_.clear();
    }
    if (end == std::string_view::npos) {
      if (!overlong_) pending_.append(part);
      return;
    }
    if (overlong_) {
      ++lines_;
      Skip();
      overlong_ = false;
    } else if (pending_.empty()) {
      Line(part);  // the whole line is in this block: no copy
    } else {
      pending_.append(part);
      Line(pending_);
      pending_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

// Leftover bytes that are only spaces, tabs or CR are ignored; anything else is counted and
// skipped as torn, even if it would parse.
void LineFeeder::Finish() {
  bool blank = pending_.find_first_not_of(" \t\r") == std::string::npos;
  if (overlong_ || !blank) {
    ++lines_;
    Skip();
  }
  pending_.clear();
  overlong_ = false;
}

// Blank lines are counted, so line numbers match an editor's, but not parsed. sequence_ advances
// for each parsed line, whether Take accepts it or not.
void LineFeeder::Line(std::string_view line) {
  ++lines_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a copy through Notepad
  if (line.find_first_not_of(" \t") == std::string_view::npos) return;
  if (!ParseRecordLine(line, record_) || !fleet_.Take(record_, sequence_++)) Skip();
}

void LineFeeder::Skip() {
  if (skipped_++ == 0) firstSkipped_ = lines_;
}

namespace {

// A name as the messages show it; a Windows name the code page cannot hold comes as UTF-8.
std::string DisplayName(const fs::path& path) {
  try {
    return path.string();
  } catch (const std::exception&) {
    std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
  }
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// _wfopen takes Windows' wide path, so names outside the code page open too.
std::FILE* OpenForReading(const fs::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// Reads `file` to its end into the fleet. False with the reason when a read fails.
bool ReadStream(std::FILE* file, const std::string& name, Fleet& fleet, std::uint64_t& sequence,
                std::vector<std::string>& messages) {
  LineFeeder feeder(fleet, sequence);
  std::unique_ptr<char[]> block(new char[1 << 20]);
  std::size_t got;
  while ((got = std::fread(block.get(), 1, 1 << 20, file)) > 0) {
    feeder.Feed(std::string_view(block.get(), got));
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart, and errno is kept
  // before later calls can change it. After a failed read no torn line is counted, but earlier
  // skips are still reported.
  bool failed = std::ferror(file) != 0;
  int why = errno;
  if (!failed) feeder.Finish();
  if (feeder.Skipped() > 0) {
    std::string count = std::to_string(feeder.Skipped());
    messages.push_back(name + ": " + count + (feeder.Skipped() == 1 ? " line" : " lines") +
                       " skipped (not a whole record line of format 1 with the fields its event "
                       "needs), the first at line " +
                       std::to_string(feeder.FirstSkipped()));
  }
  if (failed) {
    messages.push_back("cannot read " + name + ": " + std::strerror(why));
    return false;
  }
  return true;
}

bool ReadFile(const fs::path& path, const std::string& name, Fleet& fleet, std::uint64_t& sequence,
              std::vector<std::string>& messages) {
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(path));
  if (!file) {
    int why = errno;
    messages.push_back("cannot read " + name + ": " +
                       (why != 0 ? std::strerror(why) : "the file cannot be opened"));
    return false;
  }
  return ReadStream(file.get(), name, fleet, sequence, messages);
}

bool IsRecordFile(const fs::directory_entry& entry) {
  std::error_code ignored;
  // An error reads as no record file; the extension matches in any case, so ".JSONL" counts.
  if (!entry.is_regular_file(ignored)) return false;
  std::string extension = entry.path().extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".jsonl";
}

// Every *.jsonl in the folder and below, in the order of their paths.
bool ReadFolder(const fs::path& folder, const std::string& name, Fleet& fleet,
                std::uint64_t& sequence, std::vector<std::string>& messages) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error), end;
  bool complete = true;
  // The walk stops at its first error; files found until then are still read, but the result is
  // false.
  while (!error && walk != end) {
    if (IsRecordFile(*walk)) files.push_back(walk->path());
    walk.increment(error);
  }
  if (error) {
    messages.push_back("cannot read the folder " + name + " whole: " + error.message());
    complete = false;
  }
  // Sorted so the order, and with it the sequence numbers, does not depend on how the system lists
  // entries.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // The call comes before `&& complete` so every file is read even after an earlier one failed.
    complete = ReadFile(file, DisplayName(file), fleet, sequence, messages) && complete;
  }
  return complete;
}

}  // namespace

bool ReadInputs(const std::vector<std::string>& records, std::FILE* standardInput, Fleet& fleet,
                std::vector<std::string>& messages) {
  std::uint64_t sequence = 0;
  bool complete = true;
  for (const std::string& record : records) {
    if (record == "-") {
#ifdef _WIN32
      // Bytes as they are: no CRLF folding, no end of file at a Ctrl+Z.
      _setmode(_fileno(standardInput), _O_BINARY);
#endif
      complete = ReadStream(standardInput, "standard input", fleet, sequence, messages) && complete;
      continue;
    }
    fs::path path(record);
    std::error_code error;
    // A path that does not exist is no folder; ReadFile then reports that it cannot be opened.
    if (fs::is_directory(path, error)) {
      complete = ReadFolder(path, record, fleet, sequence, messages) && complete;
    } else {
      complete = ReadFile(path, record, fleet, sequence, messages) && complete;
    }
  }
  return complete;
}

}  // namespace vn::report
