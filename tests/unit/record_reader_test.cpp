// Reading a record back: torn and foreign lines passed over with a warning, and the downloads
// that a run announced but never finished.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "record/reader.h"
#include "temp_folder.h"

namespace vn {
namespace {

TEST(RecordReader, PassesOverWhatIsNotAWholeEntryAndGoesOn) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> events;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"empty", "", {}, 0},
      {"whole lines", "{\"event\":\"a\"}\n{\"event\":\"b\"}\n", {"a", "b"}, 0},
      {"torn last line", "{\"event\":\"a\"}\n{\"event\":\"b\",\"fi", {"a"}, 1},
      {"last line whole but without its newline", "{\"event\":\"a\"}\n{\"event\":\"b\"}", {"a"}, 1},
      {"torn line in the middle, ended by the next writer",
       "{\"event\":\"a\"}\n{\"ev\n{\"event\":\"c\"}\n",
       {"a", "c"},
       1},
      {"not an object", "[1,2]\n42\n{\"event\":\"a\"}\n", {"a"}, 2},
      {"blank lines and CRLF", "\n{\"event\":\"a\"}\r\n  \n{\"event\":\"b\"}\r\n", {"a", "b"}, 0},
      {"garbage bytes", std::string("\xff\xfe\x00garbage\n", 11) + "{\"event\":\"a\"}\n", {"a"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordContents contents = ParseRecord(c.text);
    std::vector<std::string> names;
    for (const auto& event : contents.events) names.push_back(event.value("event", ""));
    EXPECT_EQ(names, c.events);
    EXPECT_EQ(contents.warnings.size(), c.warnings);
  }
  RecordContents torn = ParseRecord("{\"event\":\"a\"}\n{\"x\":1}\n{\"tor");
  ASSERT_EQ(torn.warnings.size(), 1u);
  EXPECT_NE(torn.warnings[0].find("line 3"), std::string::npos) << torn.warnings[0];
}

TEST(RecordReader, AMissingFileIsAnEmptyRecord) {
  test::TempFolder folder;
  RecordContents contents;
  contents.warnings.push_back("left from before");
  std::string reason;
  ASSERT_TRUE(ReadRecordFile(folder.PathOf("none.jsonl"), contents, reason)) << reason;
  EXPECT_TRUE(contents.events.empty());
  EXPECT_TRUE(contents.warnings.empty());

  std::string path = folder.Write("run.jsonl", "{\"event\":\"a\"}\n");
  ASSERT_TRUE(ReadRecordFile(path, contents, reason)) << reason;
  EXPECT_EQ(contents.events.size(), 1u);
}

// One download line of the record.
std::string Download(const char* event, const char* run, const char* serialHex,
                     const char* component, const char* result = nullptr) {
  std::string line = std::string("{\"run\":\"") + run + "\",\"time\":\"t-" + run +
                     "\",\"computer\":\"PC\",\"event\":\"" + event +
                     "\",\"serial\":\"S\",\"serial_hex\":\"" + serialHex + "\",\"component\":\"" +
                     component + "\"";
  if (result != nullptr) line += std::string(",\"result\":\"") + result + "\"";
  return line + "}\n";
}

TEST(RecordReader, UnfinishedDownloads) {
  struct Case {
    const char* name;
    std::string record;
    std::vector<std::string> unfinished;  // "run/serial_hex/component"
  };
  const std::string announced = Download("download_announced", "r1", "01", "MAIN");
  const Case cases[] = {
      {"announced and never finished", announced, {"r1/01/MAIN"}},
      {"finished in its run",
       announced + Download("download_finished", "r1", "01", "MAIN", "ok"),
       {}},
      {"a failed transfer has its outcome too",
       announced + Download("download_finished", "r1", "01", "MAIN", "failed"),
       {}},
      {"another component's outcome",
       announced + Download("download_finished", "r1", "01", "DSP", "ok"),
       {"r1/01/MAIN"}},
      {"another printer's outcome",
       announced + Download("download_finished", "r1", "02", "MAIN", "ok"),
       {"r1/01/MAIN"}},
      {"a later run failed again on it",
       announced + Download("download_announced", "r2", "01", "MAIN") +
           Download("download_finished", "r2", "01", "MAIN", "failed"),
       {"r1/01/MAIN"}},
      {"a later run sent it whole",
       announced + Download("download_announced", "r2", "01", "MAIN") +
           Download("download_finished", "r2", "01", "MAIN", "ok"),
       {}},
      {"an outcome before the announcement does not count",
       Download("download_finished", "r0", "01", "MAIN", "ok") + announced,
       {"r1/01/MAIN"}},
      {"two runs died, in the order announced",
       announced + Download("download_announced", "r2", "02", "TABLE"),
       {"r1/01/MAIN", "r2/02/TABLE"}},
      {"fields of the wrong kind are no trouble",
       "{\"event\":\"download_announced\",\"run\":5,\"serial_hex\":[],\"component\":null}\n",
       {"//"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> found;
    for (const UnfinishedDownload& download :
         FindUnfinishedDownloads(ParseRecord(c.record).events)) {
      found.push_back(download.runId + "/" + download.serialHex + "/" + download.component);
    }
    EXPECT_EQ(found, c.unfinished);
  }
  std::vector<UnfinishedDownload> one = FindUnfinishedDownloads(ParseRecord(announced).events);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].time, "t-r1");
  EXPECT_EQ(one[0].computer, "PC");
  EXPECT_EQ(one[0].serial, "S");
}

}  // namespace
}  // namespace vn
