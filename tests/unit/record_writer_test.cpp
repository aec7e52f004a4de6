// The run record's lines: the common fields, one whole line per event, appending that survives
// a torn line and other writers, and write failures reported with their reason.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "record/reader.h"
#include "record/record.h"
#include "temp_folder.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vn {
namespace {

using Json = nlohmann::json;

// The members are run id, computer and tool version, which appear as run, computer and tool in
// each line.
const RunIdentity kIdentity{"run-1", "BENCH-PC", "1.2.3"};

// A fixed time passed as the writer's clock keeps the lines the same from run to run; it formats
// as "2024-03-07T09:05:04.042Z".
platform::UtcTime FixedTime() {
  platform::UtcTime time;
  time.year = 2024;
  time.month = 3;
  time.day = 7;
  time.hour = 9;
  time.minute = 5;
  time.second = 4;
  time.millisecond = 42;
  return time;
}

// Binary mode keeps CR bytes and torn ends exactly as they were written.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

RecordEvent Sample(const std::string& name, int value) {
  // The fields are an ordered_json, so they appear in the line in the order they were inserted.
  RecordEvent event{name, nlohmann::ordered_json::object(), RecordDurability::kFlushed};
  event.fields["value"] = value;
  return event;
}

TEST(RecordLine, CommonFieldsFirstThenTheEventsOwnOnOneLine) {
  RecordEvent event = Sample("download_announced", 7);
  // This newline must be escaped, or the event would spill over two lines.
  event.fields["path"] = "C:\\images\\line\nbreak.bin";
  // An event's field never replaces a common one.
  event.fields["run"] = "forged";
  std::string line = ComposeRecordLine(kIdentity, FixedTime(), event);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  // The only newline in the line is its last character.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  // rfind at position 0 checks how the line starts: format, run, time, computer, tool and event
  // come first, then the event's own fields in insertion order.
  EXPECT_EQ(line.rfind("{\"format\":1,\"run\":\"run-1\",\"time\":\"2024-03-07T09:05:04.042Z\","
                       "\"computer\":\"BENCH-PC\",\"tool\":\"1.2.3\",\"event\":"
                       "\"download_announced\",\"value\":7,",
                       0),
            0u)
      << line;
  Json parsed = Json::parse(line);
  EXPECT_EQ(parsed["path"], "C:\\images\\line\nbreak.bin");
  // The event's own forged run does not replace the common one.
  EXPECT_EQ(parsed["run"], "run-1");
}

TEST(RecordLine, BytesThatAreNotUtf8AreReplacedNotFatal) {
  RecordEvent event = Sample("printer", 1);
  event.fields["serial"] = std::string("AB\xff\x81", 4);  // a serial's odd bytes
  std::string line;
  // The default dump of nlohmann json throws on invalid UTF-8, but composing here must go on
  // instead.
  ASSERT_NO_THROW(line = ComposeRecordLine(kIdentity, FixedTime(), event));
  // "AB" is kept, and each of the two bad bytes becomes one U+FFFD replacement character.
  EXPECT_EQ(Json::parse(line)["serial"], "AB\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(RecordLine, TimesAndRunIds) {
  platform::UtcTime time;
  // A three-digit year is padded to four digits, giving "0987".
  time.year = 987;
  time.month = 12;
  time.day = 31;
  time.hour = 23;
  time.minute = 59;
  time.second = 59;
  time.millisecond = 999;
  EXPECT_EQ(FormatUtc(time), "0987-12-31T23:59:59.999Z");
  EXPECT_EQ(FormatUtc(FixedTime()), "2024-03-07T09:05:04.042Z");

  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    std::string id = NewRunId();
    // Each id must have the 36-character textual UUID form, with the version 4 digit at index 14
    // and the variant digit at index 19 being one of 8, 9, a or b.
    ASSERT_EQ(id.size(), 36u) << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    ids.insert(id);
  }
  // All 100 ids must be different.
  EXPECT_EQ(ids.size(), 100u);

  RunIdentity identity = MakeRunIdentity();
  EXPECT_EQ(identity.toolVersion, VN818FW_TEST_VERSION);
  EXPECT_FALSE(identity.computer.empty());
}

TEST(RecordWriter, AppendsToWhatIsThereAndEndsATornLineFirst) {
  test::TempFolder folder;
  // The file ends in a torn line with no newline.
  std::string path = folder.Write("run.jsonl", "{\"event\":\"old\"}\n{\"event\":\"torn");
  RecordWriter writer(kIdentity, FixedTime);
  platform::Status status = writer.Open(path);
  ASSERT_TRUE(status.ok()) << status.reason();
  status = writer.Write(Sample("first", 1));
  ASSERT_TRUE(status.ok()) << status.reason();
  RecordEvent durable = Sample("run_end", 2);
  // The second write takes the on-disk path rather than only a flush.
  durable.durability = RecordDurability::kOnDisk;
  status = writer.Write(durable);
  ASSERT_TRUE(status.ok()) << status.reason();

  std::string text = ReadAll(path);
  // The writer ends the torn line with a newline before its own first line, so its entries are not
  // run into the torn one.
  EXPECT_EQ(text.rfind("{\"event\":\"old\"}\n{\"event\":\"torn\n{\"format\":1,", 0), 0u) << text;
  RecordContents contents = ParseRecord(text);
  ASSERT_EQ(contents.events.size(), 3u);
  EXPECT_EQ(contents.events[1]["event"], "first");
  EXPECT_EQ(contents.events[2]["event"], "run_end");
  // The torn line, now newline-ended but still not valid JSON, is the only line warned about.
  EXPECT_EQ(contents.warnings.size(), 1u);  // the torn line, and nothing else, passed over
}

TEST(RecordWriter, OpenAndWriteFailuresNameTheFileAndTheReason) {
  test::TempFolder folder;
  RecordWriter missingFolder(kIdentity, FixedTime);
  std::string path = folder.PathOf("no-such-folder/run.jsonl");
  platform::Status status = missingFolder.Open(path);
  EXPECT_FALSE(status.ok());
  // The reason begins by naming the file's full path.
  EXPECT_EQ(status.reason().rfind("The record file " + path + " cannot be opened: ", 0), 0u)
      << status.reason();

  RecordWriter aFolder(kIdentity, FixedTime);
  // A folder cannot be opened as the record.
  EXPECT_FALSE(aFolder.Open(folder.path().string()).ok());

  RecordWriter notOpen(kIdentity, FixedTime);
  status = notOpen.Write(Sample("x", 1));
  EXPECT_FALSE(status.ok());
  // A writer that was never opened has no file name, which is why the message has two spaces.
  EXPECT_EQ(status.reason(), "The record file  cannot be written: the file is not open");
}

#if !defined(_WIN32)
TEST(RecordWriter, AFullDiskIsAFailedWrite) {
  RecordWriter writer(kIdentity, FixedTime);
  // /dev/full opens fine, but every write to it fails as if the disk were full.
  platform::Status status = writer.Open("/dev/full");
  ASSERT_TRUE(status.ok()) << status.reason();
  status = writer.Write(Sample("download_announced", 1));
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.reason().find("cannot be written: "), std::string::npos) << status.reason();
}
#endif

// Lines longer than any size the system writes atomically, from writers with files of their
// own: none may break into another.
constexpr int kLinesPerWriter = 100;
// Each line carries more than 6000 bytes, and each writer writes 100 of them.
const std::string kPadding(6000, 'x');

// Each writer opens its own handle on the shared path; if an open or write fails it stops quietly,
// and the shortfall shows up in ExpectWholeLines' count.
void WriteMany(const std::string& path, const std::string& name) {
  RecordWriter writer(RunIdentity{name, "PC", "1"}, FixedTime);
  if (!writer.Open(path).ok()) return;
  for (int i = 0; i < kLinesPerWriter; ++i) {
    RecordEvent event = Sample(name, i);
    event.fields["padding"] = kPadding;
    if (!writer.Write(event).ok()) return;
  }
}

void ExpectWholeLines(const std::string& path, const std::vector<std::string>& names) {
  RecordContents contents = ParseRecord(ReadAll(path));
  EXPECT_TRUE(contents.warnings.empty()) << contents.warnings.front();
  ASSERT_EQ(contents.events.size(), names.size() * kLinesPerWriter);
  for (const std::string& name : names) {
    int next = 0;
    // The writers' lines may be mixed with each other, but each writer's values must still run 0
    // to 99 in order and their padding must be intact.
    for (const Json& event : contents.events) {
      if (event["event"] != name) continue;
      EXPECT_EQ(event["value"], next++);  // each writer's lines in its own order
      EXPECT_EQ(event["padding"], kPadding);
    }
    EXPECT_EQ(next, kLinesPerWriter) << name;
  }
}

TEST(RecordWriter, WritersAtOnceNeverInterleaveInsideALine) {
  test::TempFolder folder;
  std::string path = folder.PathOf("shared.jsonl");
  std::vector<std::string> names = {"a", "b", "c"};
  std::vector<std::thread> writers;
  // Each thread builds its own RecordWriter, so the file is shared only at the level of the file
  // system.
  for (const std::string& name : names) writers.emplace_back(WriteMany, path, name);
  for (std::thread& writer : writers) writer.join();
  ExpectWholeLines(path, names);
}

#if !defined(_WIN32)
TEST(RecordWriter, TwoProcessesAtOnceNeverInterleaveInsideALine) {
  test::TempFolder folder;
  std::string path = folder.PathOf("shared.jsonl");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteMany(path, "child");
    // _exit ends the child without running atexit handlers or flushing stdio, leaving the test
    // state to the parent.
    _exit(0);
  }
  WriteMany(path, "parent");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child has to exit normally before its lines are checked alongside the parent's.
  ASSERT_TRUE(WIFEXITED(status));
  ExpectWholeLines(path, {"child", "parent"});
}
#endif

}  // namespace
}  // namespace vn
