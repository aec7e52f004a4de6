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
  // Each row holds the record's text, the event names expected in file order, and the number of
  // warnings expected.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> events;
    std::size_t warnings;
  };
  // A last line without its newline is warned even when its JSON is whole. Blank lines, spaces and
  // a CR before the LF are passed over silently. Each line that is not an object gives its own
  // warning. The length 11 keeps the zero byte inside the garbage line.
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
    // value() gives "" for a line that has no event field, so such objects still count as events.
    for (const auto& event : contents.events) names.push_back(event.value("event", ""));
    EXPECT_EQ(names, c.events);
    EXPECT_EQ(contents.warnings.size(), c.warnings);
  }
  // The middle object has no event field yet brings no warning, so the single warning belongs to
  // the torn third line.
  RecordContents torn = ParseRecord("{\"event\":\"a\"}\n{\"x\":1}\n{\"tor");
  ASSERT_EQ(torn.warnings.size(), 1u);
  // The warning names the line by its 1-based number in the file.
  EXPECT_NE(torn.warnings[0].find("line 3"), std::string::npos) << torn.warnings[0];
}

TEST(RecordReader, AMissingFileIsAnEmptyRecord) {
  test::TempFolder folder;
  RecordContents contents;
  // The warning left from before must be gone afterwards, so ReadRecordFile replaces the contents
  // rather than adding to them.
  contents.warnings.push_back("left from before");
  // A file that does not exist reads as an ok status with no events and no warnings.
  platform::Status status = ReadRecordFile(folder.PathOf("none.jsonl"), contents);
  ASSERT_TRUE(status.ok()) << status.reason();
  EXPECT_TRUE(contents.events.empty());
  EXPECT_TRUE(contents.warnings.empty());

  std::string path = folder.Write("run.jsonl", "{\"event\":\"a\"}\n");
  // The same contents object is read into again and ends with exactly this file's single event.
  status = ReadRecordFile(path, contents);
  ASSERT_TRUE(status.ok()) << status.reason();
  EXPECT_EQ(contents.events.size(), 1u);
}

// One download line of the record.
std::string Download(const char* event, const char* run, const char* serialHex,
                     const char* component, const char* result = nullptr) {
  // time is "t-" plus the run id, so a test can tell which line a download's time was taken from.
  std::string line = std::string("{\"run\":\"") + run + "\",\"time\":\"t-" + run +
                     "\",\"computer\":\"PC\",\"event\":\"" + event +
                     "\",\"serial\":\"S\",\"serial_hex\":\"" + serialHex + "\",\"component\":\"" +
                     component + "\"";
  // Only download_finished lines are given a result; announcement lines carry none.
  if (result != nullptr) line += std::string(",\"result\":\"") + result + "\"";
  return line + "}\n";
}

// Each download is keyed as run/serial_hex/component, and because the vectors are compared whole,
// the order is checked as well.
std::vector<std::string> Keys(const std::vector<UnfinishedDownload>& downloads) {
  std::vector<std::string> keys;
  for (const UnfinishedDownload& download : downloads) {
    keys.push_back(download.runId + "/" + download.serialHex + "/" + download.component);
  }
  return keys;
}

TEST(RecordReader, UnfinishedDownloads) {
  struct Case {
    const char* name;
    std::string record;
    std::vector<std::string> unfinished;  // "run/serial_hex/component"
  };
  const std::string announced = Download("download_announced", "r1", "01", "MAIN");
  // A download is matched by serial_hex and component, not by serial. A failed outcome still
  // closes its own run's announcement, but only an ok outcome in a later run also closes the
  // earlier unfinished one. Fields of the wrong kind read as empty, giving the key "//". A line
  // that is not valid JSON announces nothing.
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
      {"fields of the wrong kind, nothing nested",
       "{\"event\":\"download_announced\",\"run\":-5e2,\"serial_hex\":null,\"component\":true}\n",
       {"//"}},
      {"escapes in the fields",
       "{\"event\":\"download_announced\",\"run\":\"r\\u0031\",\"serial_hex\":\"01\","
       "\"component\":\"MAIN\",\"path\":\"images\\\\main.bin\"}\n",
       {"r1/01/MAIN"}},
      {"a torn line with the next one run into it",
       "{\"event\":\"download_announced\",\"ru" + announced,
       {}},
      {"a number that is none",
       "{\"event\":\"download_announced\",\"run\":\"r1\",\"size\":1-2,\"serial_hex\":\"01\"}\n",
       {}},
  };
  // One folder serves every case, and each case writes run.jsonl again before scanning it.
  test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Keys(FindUnfinishedDownloads(ParseRecord(c.record).events)), c.unfinished);
    // A run's start reads the file itself, by the same rule.
    RecordScan scan;
    // The path that Write returns is scanned from the file itself, so this second route has to
    // agree with parsing the text.
    const platform::Status status = ScanRecordFile(folder.Write("run.jsonl", c.record), scan);
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_EQ(Keys(scan.unfinished), c.unfinished);
  }
  // The unfinished download takes its time, computer and serial from its announcement line.
  std::vector<UnfinishedDownload> one = FindUnfinishedDownloads(ParseRecord(announced).events);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].time, "t-r1");
  EXPECT_EQ(one[0].computer, "PC");
  EXPECT_EQ(one[0].serial, "S");
}

// The file read in blocks: a record of several blocks, with lines across their borders, Windows
// line ends, a damaged download line and a torn end, finds what parsing it whole finds; only
// the lines that can be downloads' are warned about.
TEST(RecordReader, ScanningALargeRecordFindsWhatParsingItFinds) {
  std::string text;
  std::size_t lines = 0;
  std::size_t damaged = 0;
  // The 300-character path makes lines long enough that many of them cross the 4096-byte block
  // borders.
  const std::string padding(300, 'x');
  // The run id changes every seven iterations and the serial cycles through 997 values; the loop
  // stops once at least 3000 lines are written.
  for (int i = 0; lines < 3000; ++i) {
    const std::string run = "r" + std::to_string(i / 7);
    const std::string serial = "0" + std::to_string(i % 997);
    text += "{\"event\":\"printer\",\"path\":\"" + padding + "\"}\n";
    text += Download("download_announced", run.c_str(), serial.c_str(), i % 2 ? "MAIN" : "DSP");
    lines += 2;
    // When i is a multiple of 5 the finished line is left out, so that announcement stays
    // unfinished; the result is "failed" when i is a multiple of 3.
    if (i % 5 != 0) {
      std::string finished = Download("download_finished", run.c_str(), serial.c_str(),
                                      i % 2 ? "MAIN" : "DSP", i % 3 ? "ok" : "failed");
      // The CR goes just before the final newline, giving the Windows line end.
      if (i % 11 == 0) finished.insert(finished.size() - 1, "\r");  // passed through Notepad
      text += finished;
      ++lines;
    }
    if (i == 400) {
      text += "{\"event\":\"download_finished\",\"run\"\n";  // not whole: warned
      // lines is incremented before it is stored, so damaged holds the 1-based number of the torn
      // download line.
      damaged = ++lines;
      // Parsing the whole text would warn about this line too, but only the scan's warnings are
      // compared.
      text += "{\"event\":\"readiness\",\n";  // not whole, but no download's: passed over
      ++lines;
    }
  }
  // This has no newline, so it becomes line lines + 1, the second warning.
  text += "{\"event\":\"download_announced\",\"ru";  // torn by a crash
  constexpr std::size_t kBlock = 4096;               // so that many lines cross a border
  ASSERT_GT(text.size(), 100 * kBlock);

  test::TempFolder folder;
  RecordScan scan;
  // The small block size is passed in explicitly, so the scan has to join lines that are split
  // across reads.
  const platform::Status status = ScanRecordFile(folder.Write("run.jsonl", text), scan, kBlock);
  ASSERT_TRUE(status.ok()) << status.reason();
  const std::vector<std::string> expected = Keys(FindUnfinishedDownloads(ParseRecord(text).events));
  // With more than 100 keys, the block-by-block comparison has real content to check.
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(Keys(scan.unfinished), expected);
  EXPECT_EQ(scan.warnings,
            (std::vector<std::string>{
                "record line " + std::to_string(damaged) + " is not a whole record entry; ignored",
                "record line " + std::to_string(lines + 1) +
                    " has no end (torn by a crash while it was written); ignored"}));

  // A record yet to be made is an empty one.
  EXPECT_TRUE(ScanRecordFile(folder.PathOf("none.jsonl"), scan).ok());
  // The scan object still holds the large record's results, so the missing file has to clear them.
  EXPECT_TRUE(scan.unfinished.empty());
}

}  // namespace
}  // namespace vn
