// Whole runs with --summary and --record, in-process against the printer simulator on a virtual
// clock: the record read back event by event, each download announced in the file before it
// begins, verification, the notice of an unfinished download, and a record that cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "driver/exit_status.h"
#include "driver/options.h"
#include "driver/run_driver.h"
#include "images.h"
#include "platform/platform.h"
#include "record/reader.h"
#include "sim.h"
#include "temp_folder.h"
#include "test_host.h"

namespace vn {
namespace {

using Json = nlohmann::json;

// One new-PCB printer, MAIN 01.00 and TABLE 00.10 installed, density 65.
const std::string kBench =
    "printer SN000001\n"
    "entry 0 name=R7734100\n"
    "entry 1 name=VNMAIN version=01.00\n"
    "entry 6 name=VNTABLE version=00.10\n"
    "density 65\n"
    "busy-after-download 0\n";

const char kIni[] =
    "[MAIN_NEWPCB]\nFILEPATH=main.bin\n[TABLE]\nFILEPATH=table.bin\n"
    "[TIME]\nMAIN_WAIT_TIME=3000\nTABLE_WAIT_TIME=1000\nDISP_WAIT_TIME=10\n";

// Reads the whole file as bytes; a file that does not exist gives an empty string, so the snapshot
// taken before any record exists is simply empty.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test runs in its own temporary folder holding upgrade.ini and two 4096-byte images stamped
// 01.20 and 00.12. Both are newer than the bench's MAIN 01.00 and TABLE 00.10, so a full run
// downloads both components.
class RunRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entering the folder first matters: every path below is relative, so the settings file and
    // images land in it.
    folder_.Enter();
    folder_.Write("upgrade.ini", kIni);
    WriteImage(sim::ImageKind::Main, "01.20", "main.bin");
    WriteImage(sim::ImageKind::Table, "00.12", "table.bin");
  }
  // The simulator's state lives outside the fixture, so it is reset after every test, whatever the
  // test left behind.
  void TearDown() override { sim::Reset(); }

  void WriteImage(sim::ImageKind kind, const char* version, const char* name) {
    std::vector<unsigned char> bytes;
    std::string error;
    // An ASSERT in a void helper only leaves the helper; the test is still marked failed.
    ASSERT_TRUE(sim::MakeImage(kind, version, 4096, bytes, error)) << error;
    folder_.Write(name, std::string(bytes.begin(), bytes.end()));
  }

  // Runs "vn818fw upgrade.ini" with `options` against `bench`. Every LinkBeginDownload notes
  // what the record file holds at that moment.
  int Run(const std::string& bench, const Options& options, test::TestHost& t) {
    // Only summary and recordFile are turned into command-line words; any other Options field is
    // ignored here.
    std::vector<std::string> words = {"upgrade.ini"};
    if (options.summary) words.push_back("--summary");
    if (options.recordFile) {
      words.push_back("--record");
      words.push_back(*options.recordFile);
    }
    return RunWords(bench, words, t);
  }

  // The same with the command line's arguments as given.
  int RunWords(const std::string& bench, std::vector<std::string> arguments, test::TestHost& t) {
    sim::Options simOptions;
    // The journal is kept so tests can compare link calls between runs and check that no "Link"
    // call happened.
    simOptions.keepJournal = true;
    std::string error;
    EXPECT_TRUE(sim::LoadBench(bench, simOptions, error)) << error;
    LinkApi link = BindLinkApi(sim::EntryPoints());
    auto begin = link.LinkBeginDownload;
    // Wraps the loaded link so each download start first snapshots run.jsonl and then forwards.
    // The snapshots build up across every run in a test, including runs without a record, whose
    // snapshots read whatever run.jsonl holds then.
    link.LinkBeginDownload = [this, begin](int target, std::uint32_t address, std::uint32_t size,
                                           LinkError* err) {
      recordAtBegin_.push_back(ReadText("run.jsonl"));
      return begin(target, address, size, err);
    };
    // The host's link and the library loader both hand out the same wrapped link, so the snapshot
    // is taken however the driver gets the link.
    t.host.link = link;
    t.host.loadLinkLibrary = [link]() { return LinkLoad{link, {}}; };
    std::vector<std::string> words = {"vn818fw"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers into words stay valid because words is not resized after this point; argv ends
    // with nullptr like a C main's argv.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return RunDriver(t.host, static_cast<int>(words.size()), argv.data());
  }

  // The record name always matches the fixed "run.jsonl" that the download wrapper snapshots and
  // RecordEvents reads.
  static Options Recording(bool summary) {
    Options options;
    options.summary = summary;
    options.recordFile = "run.jsonl";
    return options;
  }

  std::vector<Json> RecordEvents() {
    RecordContents contents = ParseRecord(ReadText("run.jsonl"));
    // Any line the reader warns about fails the test, so every line of the record must parse
    // cleanly.
    EXPECT_TRUE(contents.warnings.empty());
    return contents.events;
  }

  test::TempFolder folder_;
  std::vector<std::string> recordAtBegin_;
};

std::vector<std::string> Names(const std::vector<Json>& events) {
  std::vector<std::string> names;
  // An event without an "event" key shows up as an empty name instead of throwing.
  for (const Json& event : events) names.push_back(event.value("event", ""));
  return names;
}

// Returns everything from the summary header to the end of the output, or an empty string if there
// is no summary. Comparing out with plain.out + SummaryOf(out) therefore checks that nothing else
// in the output changed.
std::string SummaryOf(const std::string& out) {
  const std::size_t at = out.find("----- Summary -----\n");
  return at == std::string::npos ? std::string() : out.substr(at);
}

// The package's own [REPORT] section switches the record and the summary on without an option;
// the command line's --record wins, a plan and a check keep none, anything else in the section
// leaves the run as it is.
TEST_F(RunRecordTest, TheSettingsFileSwitchesTheRecordAndTheSummaryOn) {
  // A baseline run with no options and no [REPORT] section gives the output that recorded runs
  // must reproduce.
  test::TestHost plain;
  ASSERT_EQ(Run(kBench, Options{}, plain), 0);
  // "records" exists, so records/run.jsonl can be created; "nowhere" does not, which makes that
  // case fail with status 1.
  std::filesystem::create_directory("records");
  struct Case {
    const char* what;
    const char* section;
    std::vector<std::string> arguments;
    int status;
    const char* recordWritten;  // nullptr: no record file anywhere
    bool summary;
  } cases[] = {
      {"both on",
       "[REPORT]\nRECORD=records/run.jsonl\nSUMMARY=1\n",
       {"upgrade.ini"},
       0,
       "records/run.jsonl",
       true},
      {"the command line's record wins",
       "[report]\nrecord=records/run.jsonl\n",
       {"upgrade.ini", "--record", "mine.jsonl"},
       0,
       "mine.jsonl",
       false},
      {"neither: an empty record, another summary value",
       "[REPORT]\nRECORD=\nSUMMARY=2\n",
       {"upgrade.ini"},
       0,
       nullptr,
       false},
      {"a folder that is not there",
       "[REPORT]\nRECORD=nowhere/run.jsonl\n",
       {"upgrade.ini"},
       1,
       nullptr,
       false},
      {"a plan keeps none",
       "[REPORT]\nRECORD=records/run.jsonl\nSUMMARY=1\n",
       {"upgrade.ini", "--plan"},
       0,
       nullptr,
       false},
      {"a check keeps none",
       "[REPORT]\nRECORD=records/run.jsonl\nSUMMARY=1\n",
       {"upgrade.ini", "--check"},
       1,
       nullptr,
       false},
  };
  // Files left by earlier cases are removed first, so exists() reflects only the current case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* file : {"records/run.jsonl", "mine.jsonl", "nowhere/run.jsonl"}) {
      std::filesystem::remove(file);
    }
    // The [REPORT] section is appended to kIni, which ends with a newline, so the section starts
    // on its own line.
    folder_.Write("upgrade.ini", std::string(kIni) + c.section);
    test::TestHost t;
    EXPECT_EQ(RunWords(kBench, c.arguments, t), c.status);
    for (const char* file : {"records/run.jsonl", "mine.jsonl"}) {
      // A file is expected only when it is the one the case names; a null recordWritten expects
      // neither file.
      const bool expected = c.recordWritten != nullptr && std::string(file) == c.recordWritten;
      EXPECT_EQ(std::filesystem::exists(file), expected) << file;
    }
    EXPECT_EQ(!SummaryOf(t.out).empty(), c.summary);
    if (c.recordWritten != nullptr) {
      // A run as without the section, then the summary; the record lists the command line's
      // options only.
      EXPECT_EQ(t.out, plain.out + SummaryOf(t.out));
      const Json start = ParseRecord(ReadText(c.recordWritten)).events.at(0);
      // The options count is the arguments minus the settings file. In "both on" it is 0 and in
      // the command-line case it is 2, so values from [REPORT] never appear there.
      EXPECT_EQ(start["options"].size(), c.arguments.size() - 1);
    }
    // Status 1 with only the settings file as argument matches just the "nowhere" case; the
    // --check case also exits 1 but has two arguments.
    if (c.status == 1 && c.arguments.size() == 1) {
      EXPECT_NE(t.out.find("The record file nowhere/run.jsonl cannot be opened"), std::string::npos)
          << t.out;
      for (const std::string& line : sim::JournalLines()) {
        EXPECT_NE(line.rfind("Link", 0), 0u) << line;  // no printer touched
      }
    }
    // With RECORD empty and SUMMARY=2 the output equals the baseline exactly, so neither a record
    // nor a summary was switched on.
    if (std::string(c.section).find("RECORD=\n") != std::string::npos) {
      EXPECT_EQ(t.out, plain.out);
    }
  }
}

TEST_F(RunRecordTest, TheRecordReadsBackEventByEvent) {
  test::TestHost plain;
  ASSERT_EQ(Run(kBench, Options{}, plain), 0);
  // The baseline's link calls are captured before the second run so the recorded run's journal can
  // be checked against them.
  const std::vector<std::string> plainCalls = sim::JournalLines();
  test::TestHost t;
  ASSERT_EQ(Run(kBench, Recording(true), t), 0);

  // The run prints what it prints without the options, then the summary; the link calls are
  // the same.
  EXPECT_EQ(t.out, plain.out + SummaryOf(t.out));
  // Density 65 is reported raised to 70, and "verified" appears because the printer now reports
  // the new stamps.
  EXPECT_EQ(SummaryOf(t.out),
            "----- Summary -----\n"
            "No1 [SN000001] new PCB: upgraded MAIN 01.00 -> 01.20, TABLE 00.10 -> 00.12; ready;\n"
            "      density raised 65 -> 70; verified\n"
            "1 printer: 1 upgraded\n");
  EXPECT_EQ(sim::JournalLines(), plainCalls);

  const std::vector<Json> events = RecordEvents();
  // Each download is bracketed by download_announced, download_finished and rewrite_wait. The
  // first component_decision, with reason no_image, comes before the board event.
  EXPECT_EQ(
      Names(events),
      (std::vector<std::string>{
          "run_start", "printers_listed", "printer", "component_decision", "board",
          "component_decision", "download_announced", "download_finished", "rewrite_wait",
          "component_decision", "component_decision", "download_announced", "download_finished",
          "rewrite_wait", "readiness", "density", "verification", "printer_outcome", "run_end"}));
  for (const Json& event : events) {
    SCOPED_TRACE(event.dump());
    EXPECT_EQ(event["format"], 1);
    EXPECT_EQ(event["run"], events[0]["run"]);
    EXPECT_EQ(event["tool"], VN818FW_TEST_VERSION);
    // The time stamp is 24 characters, as in "2024-05-12T16:40:11.870Z".
    EXPECT_EQ(event["time"].get<std::string>().size(), 24u);
  }
  const Json& start = events[0];
  EXPECT_EQ(start["settings_file"], "upgrade.ini");
  EXPECT_EQ(start["options"], Json::parse(R"(["--summary","--record","run.jsonl"])"));
  ASSERT_EQ(start["images"].size(), 2u);
  EXPECT_EQ(start["images"][0]["slot"], "MAIN_NEWPCB");
  EXPECT_EQ(start["images"][0]["size"], 4096);
  EXPECT_EQ(start["images"][0]["stamp"], "01.20");
  EXPECT_EQ(start["images"][0]["sha256"].get<std::string>().size(), 64u);
  // serial_hex holds the serial's bytes as two hex digits each: eight characters give sixteen
  // digits.
  EXPECT_EQ(events[1]["printers"][0]["serial_hex"], "534e303030303031");
  EXPECT_EQ(events[2]["installed"]["MAIN"], "01.00");
  EXPECT_EQ(events[3]["reason"], "no_image");
  EXPECT_EQ(events[4]["board"], "new PCB");
  EXPECT_EQ(events[5]["reason"], "newer");
  const Json& announced = events[6];
  EXPECT_EQ(announced["component"], "MAIN");
  EXPECT_EQ(announced["image"], "MAIN_NEWPCB");
  EXPECT_EQ(announced["from"], "01.00");
  EXPECT_EQ(announced["to"], "01.20");
  // The announced hash equals run_start's image hash, which ties the download to the exact file;
  // events[11] does the same for TABLE with images[1].
  EXPECT_EQ(announced["sha256"], start["images"][0]["sha256"]);
  EXPECT_EQ(announced["size"], 4096);
  EXPECT_EQ(events[7]["result"], "ok");
  EXPECT_EQ(events[7]["bytes"], 4096);
  // This 3000 is MAIN_WAIT_TIME from kIni.
  EXPECT_EQ(events[8]["wait_ms"], 3000);
  EXPECT_EQ(events[11]["sha256"], start["images"][1]["sha256"]);
  EXPECT_EQ(events[14]["ready"], true);
  EXPECT_EQ(events[15]["result"], "raised");
  EXPECT_EQ(events[15]["before"], 65);
  EXPECT_EQ(events[15]["after"], 70);
  EXPECT_EQ(events[16]["verified"], true);
  EXPECT_EQ(events[16]["components"].size(), 2u);
  EXPECT_EQ(events[17]["outcome"], "upgraded");
  EXPECT_EQ(events[18]["outcome"], "completed");
  EXPECT_EQ(events[18]["exit_status"], 0);
  EXPECT_EQ(events[18]["printers"]["upgraded"], 1);

  // Each download was announced in the file before it began.
  ASSERT_EQ(recordAtBegin_.size(), 4u);  // two runs, two downloads each
  for (std::size_t i = 2; i < 4; ++i) {
    const std::vector<Json> before = ParseRecord(recordAtBegin_[i]).events;
    ASSERT_FALSE(before.empty());
    // At the moment each download begins, the last line in the file is that download's
    // announcement, so the line was already written to the file.
    EXPECT_EQ(before.back()["event"], "download_announced");
    EXPECT_EQ(before.back()["component"], i == 2 ? "MAIN" : "TABLE");
  }
}

TEST_F(RunRecordTest, APrinterThatKeepsItsOldVersionIsNotVerified) {
  test::TestHost t;
  // "keep-version" makes the bench keep reporting the old stamps, so verification fails and the
  // recording run exits with 1.
  EXPECT_EQ(Run(kBench + "keep-version\n", Recording(true), t), 1);
  EXPECT_EQ(SummaryOf(t.out),
            "----- Summary -----\n"
            "No1 [SN000001] new PCB: upgraded MAIN 01.00 -> 01.20, TABLE 00.10 -> 00.12; ready;\n"
            "      density raised 65 -> 70; not verified: MAIN reports 01.00 (image 01.20), TABLE "
            "reports 00.10\n"
            "      (image 00.12)\n"
            "1 printer: 1 upgraded (1 not verified)\n");
  const std::vector<Json> events = RecordEvents();
  ASSERT_GE(events.size(), 3u);
  // Verification is third from last, followed only by printer_outcome and run_end.
  const Json& verification = events[events.size() - 3];
  EXPECT_EQ(verification["event"], "verification");
  EXPECT_EQ(verification["verified"], false);
  EXPECT_EQ(verification["components"][0]["printer_version"], "01.00");
  EXPECT_EQ(events.back()["exit_status"], 1);
  EXPECT_EQ(events.back()["printers"]["not_verified"], 1);

  // Without the options nothing is verified: the run ends as it always has.
  test::TestHost plain;
  // The same bench without the options exits with 0, so the not-verified status comes only with
  // recording or the summary.
  EXPECT_EQ(Run(kBench + "keep-version\n", Options{}, plain), 0);
}

// After Ctrl+C the record's last line carries the status the process ends with, not the one
// the run's failures alone would give.
TEST_F(RunRecordTest, AnInterruptedRunEndsItsRecordWithItsStatus) {
  test::TestHost t;
  // One interrupt is set on the host, so the run ends with kInterruptedStatus rather than a
  // failure-based status.
  t.interrupts = 1;
  EXPECT_EQ(Run(kBench, Recording(false), t), kInterruptedStatus);
  const std::vector<Json> events = RecordEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "run_end");
  EXPECT_EQ(events.back()["outcome"], "interrupted");
  EXPECT_EQ(events.back()["exit_status"], kInterruptedStatus);
}

// One download_announced line of an earlier run.
std::string Announced(const char* run, const char* time, const char* serial, const char* serialHex,
                      const char* component) {
  // Builds a JSON line by plain concatenation, so the arguments must not need JSON escaping. The
  // trailing newline lets calls be joined into a multi-line file.
  return std::string(R"({"format":1,"run":")") + run + R"(","time":")" + time +
         R"(","computer":"PC7","tool":"1.0.0","event":"download_announced","printer":1,)" +
         R"("serial":")" + serial + R"(","serial_hex":")" + serialHex + R"(","component":")" +
         component + "\"}\n";
}

TEST_F(RunRecordTest, AnUnfinishedDownloadIsToldBeforeThePrintersFirstStep) {
  // SN000001 has two MAIN announcements, r0 and the later r1, and only the latest is reported.
  // SN000777 is not on the bench, so its DSP entry is only counted as "1 more".
  folder_.Write(
      "run.jsonl",
      Announced("r0", "2024-05-11T09:00:00.000Z", "SN000001", "534e303030303031", "MAIN") +
          Announced("r1", "2024-05-12T16:40:11.870Z", "SN000001", "534e303030303031", "MAIN") +
          Announced("r1", "2024-05-12T16:41:00.000Z", "SN000777", "534e303030373737", "DSP"));
  test::TestHost t;
  ASSERT_EQ(Run(kBench, Recording(false), t), 0);
  // After the listing: the others counted; then the printer's own, once, its latest, just
  // before its first line.
  const std::string expected =
      "Start downloading...\n"
      "The record shows 1 more unfinished download(s), to printers that are not on this PC's "
      "bus.\n"
      "The record shows an unfinished download: MAIN to printer [SN000001], announced "
      "2024-05-12T16:40:11.870Z on PC7. That printer may hold half an image.\n"
      "  Send the image again with: vn818fw upgrade.ini --only SN000001 --force --record "
      "run.jsonl\n"
      "\nNo1.  Printer S/N = [SN000001] \n";
  // The order checked is: the listing line, the count of other printers' entries, then this
  // printer's notice with the resend command, just before its "No1." line.
  EXPECT_NE(t.out.find(expected), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("unfinished download: DSP"), std::string::npos);
  // The three earlier lines stay at indexes 0–2 and this run is appended after them, so its
  // run_start is at index 3.
  const std::vector<Json> events = RecordEvents();
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events[3]["event"], "run_start");
  EXPECT_EQ(events[4]["event"], "printers_listed");
  EXPECT_EQ(events[5]["event"], "unfinished_download_notice");
  EXPECT_EQ(events[5]["unfinished_run"], "r1");
  EXPECT_EQ(events[5]["component"], "MAIN");
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const Json& e) { return e["event"] == "unfinished_download_notice"; }),
            1);

  // This run sent MAIN to that printer whole: the next one tells only of the other PC's.
  test::TestHost next;
  // The second run appends to the same file. MAIN to SN000001 has now finished, so only the other
  // PC's entry is left to count.
  ASSERT_EQ(Run(kBench, Recording(false), next), 0);
  EXPECT_EQ(next.out.find("unfinished download:"), std::string::npos);
  EXPECT_NE(next.out.find("1 more unfinished download(s)"), std::string::npos);
}

TEST_F(RunRecordTest, APrinterPassedOverIsToldOfItsUnfinishedDownloadToo) {
  folder_.Write("run.jsonl", Announced("r1", "2024-05-12T16:40:11.870Z", "SN000001",
                                       "534e303030303031", "TABLE"));
  test::TestHost t;
  // "--only SN9" selects no printer, so the run exits with 1, yet the notice for the bench's
  // printer is still printed after "Start downloading...".
  EXPECT_EQ(RunWords(kBench, {"upgrade.ini", "--record", "run.jsonl", "--only", "SN9"}, t), 1);
  EXPECT_NE(t.out.find("Start downloading...\nThe record shows an unfinished download: TABLE to "
                       "printer [SN000001]"),
            std::string::npos)
      << t.out;
}

TEST_F(RunRecordTest, ARecordThatCannotBeOpenedTouchesNoPrinter) {
  test::TestHost t;
  Options options;
  options.recordFile = "no-such-folder/run.jsonl";
  EXPECT_EQ(Run(kBench, options, t), 1);
  // No journal line starts with "Link", so no printer was touched.
  for (const std::string& line : sim::JournalLines()) EXPECT_NE(line.rfind("Link", 0), 0u) << line;
  // The text from the last settings listing line onward must be that line plus one refusal
  // message: two newlines in all.
  const std::string last = t.out.substr(t.out.rfind("TABLE           :  table.bin \n"));
  EXPECT_EQ(last.rfind("TABLE           :  table.bin \nThe record file no-such-folder/run.jsonl "
                       "cannot be opened: ",
                       0),
            0u)
      << last;
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 2);
}

// A record option that names the package's own files, by whatever name, or a file that holds
// something else: refused before any printer is touched, the file left byte for byte as it was.
TEST_F(RunRecordTest, ARecordFileThatIsNoRecordIsRefused) {
  folder_.Write("notes.txt", "not a record\n");
  std::error_code linked;
  // If the hard link cannot be made, linked holds an error and the alias case gets an empty line,
  // which skips it.
  std::filesystem::create_hard_link("main.bin", "alias.bin", linked);
  // A "./" prefix checks that a differently written path to the same file is still recognised.
  const std::string dot = std::string(".") + platform::kPathSeparator;
  struct Case {
    std::string record;
    std::string line;
  } cases[] = {
      {"main.bin", "is the MAIN(New PCB) image main.bin"},
      {dot + "table.bin", "is the TABLE image table.bin"},
      {"upgrade.ini", "is the settings file"},
      {dot + "upgrade.ini", "is the settings file"},
      {"notes.txt", "is not a record of vn818fw"},
      {"alias.bin", linked ? "" : "is the MAIN(New PCB) image main.bin"},
  };
  for (const Case& c : cases) {
    if (c.line.empty()) continue;  // no hard links on this file system
    SCOPED_TRACE(c.record);
    // The content is taken before the run so the file can be shown to be unchanged byte for byte.
    const std::string before = ReadText(c.record);
    test::TestHost t;
    Options options;
    options.recordFile = c.record;
    EXPECT_EQ(Run(kBench, options, t), 1);
    EXPECT_EQ(ReadText(c.record), before);
    for (const std::string& line : sim::JournalLines()) {
      EXPECT_NE(line.rfind("Link", 0), 0u) << line;
    }
    const std::string listEnd = "TABLE           :  table.bin \n";
    // Everything after the listing's last line must be exactly the refusal sentence.
    const std::string last = t.out.substr(t.out.rfind(listEnd) + listEnd.size());
    EXPECT_EQ(last, "The record file " + c.record + " " + c.line +
                        "; the run ends without writing to it.\n");
  }
  // An empty file, and a record of this tool, are taken.
  folder_.Write("empty.jsonl", "");
  test::TestHost t;
  Options options;
  options.recordFile = "empty.jsonl";
  EXPECT_EQ(Run(kBench, options, t), 0);
  options.recordFile = "empty.jsonl";
  test::TestHost again;
  EXPECT_EQ(Run(kBench, options, again), 0);
}

}  // namespace
}  // namespace vn
