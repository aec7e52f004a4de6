#include "record/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace vn {

namespace {
using Json = nlohmann::json;

// A field's text, or "" when it is missing or not a text: a record written by another version
// or edited by hand must not stop the reader.
std::string Text(const Json& event, const char* key) {
  auto found = event.find(key);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The fields of a line that the unfinished downloads are found from; "" for a field that is
// missing or not a text.
struct DownloadFields {
  std::string event, run, time, computer, serial, serialHex, component, result;
};

DownloadFields FieldsOf(const Json& event) {
  return {Text(event, "event"),     Text(event, "run"),    Text(event, "time"),
          Text(event, "computer"),  Text(event, "serial"), Text(event, "serial_hex"),
          Text(event, "component"), Text(event, "result")};
}

// The downloads announced and not yet finished, as the lines come in the record's order. An
// announcement is settled by a finished line of the same run, printer and component, or by a
// later successful download of that component to that printer in any run.
class DownloadTracker {
 public:
  void Add(DownloadFields line) {
    const bool announced = line.event == "download_announced";
    if (!announced && line.event != "download_finished") return;
    std::string key = line.serialHex + '\n' + line.component;
    if (announced) {
      UnfinishedDownload download;
      download.runId = std::move(line.run);
      download.time = std::move(line.time);
      download.computer = std::move(line.computer);
      download.serial = std::move(line.serial);
      download.serialHex = std::move(line.serialHex);
      download.component = std::move(line.component);
      open_.emplace(next_, std::move(download));
      byKey_[std::move(key)].push_back(next_++);
      return;
    }
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) return;
    const bool ok = line.result == "ok";
    std::erase_if(found->second, [&](std::uint64_t at) {
      const auto announcement = open_.find(at);
      if (!ok && announcement->second.runId != line.run) return false;
      open_.erase(announcement);
      return true;
    });
    if (found->second.empty()) byKey_.erase(found);
  }

  std::vector<UnfinishedDownload> Unfinished() const {
    std::vector<UnfinishedDownload> list;
    for (const auto& [at, download] : open_) list.push_back(download);
    return list;
  }

 private:
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, UnfinishedDownload> open_;  // by the order announced
  std::unordered_map<std::string, std::vector<std::uint64_t>> byKey_;
};

// A line read without building an object: a JSON object whose values are all texts, numbers,
// true, false or null, as every download line the tool writes is. Anything else (a nested
// value, a damaged line) is left to the full parser.
class FlatLine {
 public:
  // False when `line` is not such an object, or a field the downloads need holds an escape.
  bool Read(std::string_view line) {
    line_ = line;
    at_ = 0;
    fields_ = {};
    Blanks();
    if (!Take('{')) return false;
    Blanks();
    if (!Take('}')) {
      for (;;) {
        std::string_view key;
        bool escaped = false;
        if (!String(key, escaped) || escaped) return false;
        Blanks();
        if (!Take(':')) return false;
        Blanks();
        std::string_view value;
        bool text = false;
        if (Peek() == '"') {
          if (!String(value, escaped)) return false;
          text = true;
        } else if (!Literal()) {
          return false;
        }
        if (std::string* field = Field(key)) {
          if (text && escaped) return false;  // the full parser unescapes it
          field->assign(text ? value : std::string_view());
        }
        Blanks();
        if (Take('}')) break;
        if (!Take(',')) return false;
        Blanks();
      }
    }
    Blanks();
    return at_ == line_.size();
  }

  DownloadFields& fields() { return fields_; }

 private:
  std::string* Field(std::string_view key) {
    if (key == "event") return &fields_.event;
    if (key == "run") return &fields_.run;
    if (key == "time") return &fields_.time;
    if (key == "computer") return &fields_.computer;
    if (key == "serial") return &fields_.serial;
    if (key == "serial_hex") return &fields_.serialHex;
    if (key == "component") return &fields_.component;
    if (key == "result") return &fields_.result;
    return nullptr;
  }
  char Peek() const { return at_ < line_.size() ? line_[at_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  void Blanks() {
    while (at_ < line_.size() &&
           (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r' || line_[at_] == '\n')) {
      ++at_;
    }
  }
  static bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  // A JSON text; `text` is what stands between its quotes, as written.
  bool String(std::string_view& text, bool& escaped) {
    if (!Take('"')) return false;
    escaped = false;
    const std::size_t begin = at_;
    while (at_ < line_.size()) {
      const char c = line_[at_];
      if (c == '"') {
        text = line_.substr(begin, at_ - begin);
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        if (++at_ >= line_.size()) return false;
        const char e = line_[at_];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            if (++at_ >= line_.size() || !IsHex(line_[at_])) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
      ++at_;
    }
    return false;
  }
  // A number, true, false or null.
  bool Literal() {
    for (std::string_view word : {"true", "false", "null"}) {
      if (line_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    const std::size_t begin = at_;
    while (at_ < line_.size() &&
           std::string_view("0123456789+-.eE").find(line_[at_]) != std::string_view::npos) {
      ++at_;
    }
    if (at_ == begin) return false;
    // The full grammar of a number, for the rare text that looks like one.
    return !Json::parse(line_.substr(begin, at_ - begin), nullptr, false).is_discarded();
  }

  std::string_view line_;
  std::size_t at_ = 0;
  DownloadFields fields_;
};

std::string NotWholeWarning(std::size_t number) {
  return "record line " + std::to_string(number) + " is not a whole record entry; ignored";
}

std::string TornWarning(std::size_t number) {
  return "record line " + std::to_string(number) +
         " has no end (torn by a crash while it was written); ignored";
}

// Every download event's line names its event "download_announced" or "download_finished";
// a line without this text is none of them and is not read further.
constexpr std::string_view kDownloadMark = "\"download_";

// Goes over the whole lines of `text`, numbered on from `number`, and hands each line that may
// be a download's to the tracker.
class LineScanner {
 public:
  LineScanner(DownloadTracker& tracker, std::vector<std::string>& warnings)
      : tracker_(tracker), warnings_(warnings) {}

  // `text` ends with a line end.
  void WholeLines(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
      const auto hit =
          std::search(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), searcher_);
      if (hit == text.end()) {
        number_ += static_cast<std::size_t>(std::count(text.begin() + at, text.end(), '\n'));
        return;
      }
      const std::size_t mark = static_cast<std::size_t>(hit - text.begin());
      const std::size_t previous = text.rfind('\n', mark);
      const std::size_t start =
          previous == std::string_view::npos || previous < at ? at : previous + 1;
      const std::size_t end = text.find('\n', mark);
      number_ +=
          static_cast<std::size_t>(std::count(text.begin() + at, text.begin() + start, '\n'));
      ++number_;
      Line(text.substr(start, end - start));
      at = end + 1;
    }
  }

  // The rest after the last line end: a line that a crash cut short.
  void TornEnd(std::string_view text) {
    if (text.find_first_not_of(" \t\r") == std::string_view::npos) return;
    warnings_.push_back(TornWarning(number_ + 1));
  }

 private:
  void Line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (flat_.Read(line)) {
      tracker_.Add(std::move(flat_.fields()));
      return;
    }
    Json value = Json::parse(line.begin(), line.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
      warnings_.push_back(NotWholeWarning(number_));
      return;
    }
    tracker_.Add(FieldsOf(value));
  }

  DownloadTracker& tracker_;
  FlatLine flat_;
  std::vector<std::string>& warnings_;
  std::size_t number_ = 0;
  std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_{
      kDownloadMark.begin(), kDownloadMark.end()};
};

using RecordFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens an earlier record to read it. Leaves `file` empty when there is nothing to read: a
// record yet to be made, or a device (/dev/full, a console) that may never end.
platform::Status OpenEarlierRecord(const std::string& path, RecordFile& file) {
  std::error_code ignored;
  if (std::filesystem::exists(path, ignored) && !std::filesystem::is_regular_file(path, ignored)) {
    return platform::Status::Ok();
  }
  file.reset(std::fopen(path.c_str(), "rb"));
  if (file) return platform::Status::Ok();
  const int why = errno;
  if (why == ENOENT) return platform::Status::Ok();
  return platform::Status::Failure("The record file " + path +
                                   " cannot be read: " + std::strerror(why));
}

}  // namespace

RecordContents ParseRecord(const std::string& text) {
  RecordContents contents;
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < text.size()) {
    ++number;
    std::size_t end = text.find('\n', start);
    bool torn = end == std::string::npos;
    if (torn) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();  // a copy that passed through Notepad
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (torn) {
      contents.warnings.push_back("record line " + std::to_string(number) +
                                  " has no end (torn by a crash while it was written); ignored");
      continue;
    }
    Json value = Json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
      contents.warnings.push_back("record line " + std::to_string(number) +
                                  " is not a whole record entry; ignored");
      continue;
    }
    contents.events.push_back(std::move(value));
  }
  return contents;
}

platform::Status ReadRecordFile(const std::string& path, RecordContents& contents) {
  contents = RecordContents{};
  RecordFile file(nullptr, &std::fclose);
  if (platform::Status opened = OpenEarlierRecord(path, file); !opened.ok() || !file) {
    return opened;
  }
  std::string text;
  char chunk[64 * 1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
  if (std::ferror(file.get())) {
    return platform::Status::Failure("The record file " + path + " cannot be read");
  }
  contents = ParseRecord(text);
  return platform::Status::Ok();
}

std::vector<UnfinishedDownload> FindUnfinishedDownloads(const std::vector<nlohmann::json>& events) {
  DownloadTracker tracker;
  for (const Json& event : events) tracker.Add(FieldsOf(event));
  return tracker.Unfinished();
}

platform::Status ScanRecordFile(const std::string& path, RecordScan& scan, std::size_t blockSize) {
  scan = RecordScan{};
  RecordFile file(nullptr, &std::fclose);
  if (platform::Status opened = OpenEarlierRecord(path, file); !opened.ok() || !file) {
    return opened;
  }
  DownloadTracker tracker;
  LineScanner scanner(tracker, scan.warnings);
  // Blocks of the file; the part of a line that runs past a block goes to the front of the next.
  const std::size_t kBlock = std::max<std::size_t>(blockSize, 1);
  std::string buffer;
  std::size_t kept = 0;
  for (;;) {
    buffer.resize(kept + kBlock);
    const std::size_t got = std::fread(buffer.data() + kept, 1, kBlock, file.get());
    const std::size_t filled = kept + got;
    if (got == 0) {
      if (std::ferror(file.get())) {
        return platform::Status::Failure("The record file " + path + " cannot be read");
      }
      scanner.TornEnd(std::string_view(buffer.data(), filled));
      break;
    }
    const std::string_view text(buffer.data(), filled);
    const std::size_t lastEnd = text.rfind('\n');
    if (lastEnd == std::string_view::npos) {
      kept = filled;
      continue;
    }
    scanner.WholeLines(text.substr(0, lastEnd + 1));
    kept = filled - (lastEnd + 1);
    std::memmove(buffer.data(), buffer.data() + lastEnd + 1, kept);
  }
  scan.unfinished = tracker.Unfinished();
  return platform::Status::Ok();
}

}  // namespace vn
