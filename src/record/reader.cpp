#include "record/reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace vn {

namespace {
using Json = nlohmann::json;

// A field's text, or "" when it is missing or not a text: a record written by another version
// or edited by hand must not stop the reader.
std::string Text(const Json& event, const char* key) {
  auto found = event.find(key);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool SameDownload(const UnfinishedDownload& a, const UnfinishedDownload& b) {
  return a.serialHex == b.serialHex && a.component == b.component;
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

bool ReadRecordFile(const std::string& path, RecordContents& contents, std::string& reason) {
  // Only a file holds earlier runs: a device (/dev/full, a console) may never end.
  std::error_code ignored;
  if (std::filesystem::exists(path, ignored) && !std::filesystem::is_regular_file(path, ignored)) {
    contents = RecordContents{};
    return true;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) {
    int why = errno;
    // A record yet to be made is an empty one.
    if (why == ENOENT) {
      contents = RecordContents{};
      return true;
    }
    reason = "The record file " + path + " cannot be read: " + std::strerror(why);
    return false;
  }
  std::string text;
  char chunk[64 * 1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
  if (std::ferror(file.get())) {
    reason = "The record file " + path + " cannot be read";
    return false;
  }
  contents = ParseRecord(text);
  return true;
}

std::vector<UnfinishedDownload> FindUnfinishedDownloads(const std::vector<nlohmann::json>& events) {
  std::vector<UnfinishedDownload> open;
  for (const Json& event : events) {
    std::string name = Text(event, "event");
    if (name != "download_announced" && name != "download_finished") continue;
    UnfinishedDownload download;
    download.runId = Text(event, "run");
    download.time = Text(event, "time");
    download.computer = Text(event, "computer");
    download.serial = Text(event, "serial");
    download.serialHex = Text(event, "serial_hex");
    download.component = Text(event, "component");
    if (name == "download_announced") {
      open.push_back(std::move(download));
      continue;
    }
    bool ok = Text(event, "result") == "ok";
    std::erase_if(open, [&](const UnfinishedDownload& announced) {
      return SameDownload(announced, download) && (announced.runId == download.runId || ok);
    });
  }
  return open;
}

}  // namespace vn
