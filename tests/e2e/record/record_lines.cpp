// Reads a run record back for the end-to-end checks: one line per event, its name and, for the
// events of a download, its component and result; a line the reader passes over is shown as
// "torn". Exit status 1 when the file cannot be read.
#include <cstdio>
#include <string>

#include "record/reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vn818_record_lines FILE\n");
    return 2;
  }
  vn::RecordContents contents;
  if (const vn::platform::Status read = vn::ReadRecordFile(argv[1], contents); !read.ok()) {
    std::fprintf(stderr, "%s\n", read.reason().c_str());
    return 1;
  }
  for (const nlohmann::json& event : contents.events) {
    std::string line = event.value("event", "?");
    if (event.contains("component") && event["component"].is_string()) {
      line += " " + event["component"].get<std::string>();
    }
    if (event.contains("result") && event["result"].is_string()) {
      line += " " + event["result"].get<std::string>();
    }
    std::printf("%s\n", line.c_str());
  }
  for (std::size_t i = 0; i < contents.warnings.size(); ++i) std::printf("torn\n");
  return 0;
}
