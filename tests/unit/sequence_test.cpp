/*
 * Tests the printer firmware upgrade run against a fake host whose link logs calls as strings,
 * takes replies from per-function scripts and collects violations, and whose clock records pauses.
 * SequenceRig bundles that host with upgrade settings and a temporary folder. Tests add fake
 * printers with installed versions and write images whose version stamps ImageBytes places. They
 * then call Upgrade, which measures the images and starts RunPrinterUpgrades, and check the
 * console text, the call log, the pause list and, through RecordingEvents, the observer events.
 * Separate table tests cover DecideComponent's choice and the WaitForRewrite countdown on their
 * own.
 */
#include "upgrade/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "temp_folder.h"
#include "test_host.h"

namespace vn {
namespace {

// A run over every printer with the images of `settings` measured as the driver measures them
// first; true when it met no failure.
bool Upgrade(const Host& host, const UpgradeSettings& settings, RunEvents& events) {
  // Passes the measured images and leaves the fourth argument empty; only the run's ok flag comes
  // back, so tests read everything else from the fake host's output, call log and clock.
  return RunPrinterUpgrades(host, settings, MeasureImages(settings), {}, events).ok;
}
// Overload for tests that do not watch events: a default-constructed RunEvents is handed over as
// the observer.
bool Upgrade(const Host& host, const UpgradeSettings& settings) {
  RunEvents none;
  return Upgrade(host, settings, none);
}

// Selects which version-stamp layout ImageBytes writes into an otherwise zero image.
enum class Kind { kUsb, kMain, kDsp, kTable };

// An image of the given kind, zero except for its version stamp.
std::vector<unsigned char> ImageBytes(Kind kind, unsigned major, unsigned minor) {
  std::vector<unsigned char> bytes;
  // Writes the two values as four uppercase hex digits starting at `at`, e.g. major 2 and minor 5
  // give the bytes "0205"; the snprintf terminator is not copied, so the byte after the stamp
  // stays zero.
  auto hex = [&bytes](std::size_t at, unsigned a, unsigned b) {
    char digits[24];  // room for any two values; the stamp takes the first four
    std::snprintf(digits, sizeof digits, "%02X%02X", a, b);
    std::memcpy(&bytes[at], digits, 4);
  };
  switch (kind) {
    case Kind::kUsb:
      // USB stamps are binary: the two version bytes sit near the end of a 49152-byte image, and
      // the casts keep only the low byte of each value.
      bytes.assign(49152, 0);
      bytes[49114] = static_cast<unsigned char>(major);
      bytes[49115] = static_cast<unsigned char>(minor);
      break;
    case Kind::kMain:
      bytes.assign(256, 0);
      // MAIN and DSP stamps are text read back as hex digits; a value above 0xFF prints more than
      // two digits, so the four copied bytes no longer hold the minor.
      hex(26, major, minor);
      break;
    case Kind::kDsp:
      bytes.assign(61440, 0);
      hex(61344, major, minor);
      break;
    case Kind::kTable:  // raw bytes, low part first: value = high * 16 + low
      bytes.assign(256, 0);
      // Each value is split into its low nibble and the bits above it: major 0x105 stores 0x05 and
      // then 0x10, which read back as 0x10 * 16 + 0x05 = 0x105, the "105" seen in later version
      // lines. A major above 0xFFF loses bits in the byte cast of the high part.
      bytes[26] = static_cast<unsigned char>(major & 0xF);
      bytes[27] = static_cast<unsigned char>(major >> 4);
      bytes[28] = static_cast<unsigned char>(minor & 0xF);
      bytes[29] = static_cast<unsigned char>(minor >> 4);
      break;
  }
  return bytes;
}

// Counts occurrences of `part`, overlapping ones included, because each search restarts one
// character after the previous match: "aaa" holds "aa" twice.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Builds the text WaitForRewrite is expected to print: one line per shown value, each ended by a
// carriage return so the console overwrites it, then a single closing pair of newlines;
// Countdown({1}) gives one "Remaining 1 sec." line.
std::string Countdown(std::initializer_list<int> shown) {
  std::string text;
  for (int s : shown) {
    text += "Waiting for the printer to finish rewriting firmware.  Remaining " +
            std::to_string(s) + " sec.  \r";
  }
  return text + "\n\n";
}

const std::string kSeparator = "----------------------------------------\n";
// A wait no other setting uses, so the final display pause can be told apart from countdown pauses
// in the clock's sleep list.
constexpr std::uint32_t kDispWait = 777;

// A bus of fake printers, settings without images, and a folder for the images a test sets.
struct SequenceRig {
  test::TestHost t;
  // Starts from settings with no image slots set; each test fills only the slots it needs.
  UpgradeSettings settings = test::NoImageSettings();
  test::TempFolder folder;

  SequenceRig() {
    settings.dispWaitTime = kDispWait;
    // 70 differs from the density 65 some tests give a printer, so a density update shows in the
    // output and the call log.
    settings.densityLami = 70;
  }

  // Appends a fake printer whose engine record is built from the board name and the four installed
  // versions; printers are listed in the order they are added.
  void AddPrinter(const char* serial, const char* board, int mainMajor, int mainMinor, int dspMajor,
                  int dspMinor, int usbMajor, int usbMinor, int tableMajor, int tableMinor) {
    test::FakePrinter printer = test::Printer(serial);
    printer.engine = test::MakeEngineRecord(board, mainMajor, mainMinor, dspMajor, dspMinor,
                                            usbMajor, usbMinor, tableMajor, tableMinor);
    t.link.printers.push_back(printer);
  }

  // Writes `bytes` as the slot's image file and sets its path.
  std::string SetImage(ImageSlot& slot, const char* name, const std::vector<unsigned char>& bytes) {
    // The full path is returned for building expected output, while the slot's fixed-size buffer
    // gets a copy cut to fit by snprintf.
    std::string path = folder.Write(name, std::string(bytes.begin(), bytes.end()));
    std::snprintf(slot.path, sizeof slot.path, "%s", path.c_str());
    return path;
  }

  // A path in the folder where no file is.
  void SetMissingImage(ImageSlot& slot) {
    // gone.bin is never written, so the run finds a configured slot whose file cannot be read.
    std::snprintf(slot.path, sizeof slot.path, "%s", folder.PathOf("gone.bin").c_str());
  }

  // Console writes go into the call log too, so that the order of lines and LinkClose shows.
  void LogWritesWithCalls() {
    // Replaces the host's write hook: text still reaches t.out, and a copy prefixed with "> "
    // joins the call log at the moment it is written.
    t.host.write = [this](std::string_view text) {
      t.out.append(text);
      t.link.calls.push_back("> " + std::string(text));
    };
  }

  std::vector<std::string> CallsStartingWith(const std::string& op) const {
    std::vector<std::string> found;
    for (const std::string& c : t.link.calls) {
      // rfind from position 0 can only match at the start, so this is a prefix test.
      if (c.rfind(op, 0) == 0) found.push_back(c);
    }
    return found;
  }
};

// Mixes the rig into a gtest fixture so TEST_F bodies reach t, settings and folder directly.
class SequenceTest : public ::testing::Test, public SequenceRig {};

// Each case makes one step fail on the first of two printers; the run must return false, end with
// the expected calls and writes, never name the second printer, and make exactly one display pause
// as its last sleep.
TEST(Sequence, EveryFailureEndsTheRunThroughTheOneFinalPause) {
  struct Case {
    const char* name;
    std::function<void(SequenceRig&)> setup;
    std::vector<std::string> tail;  // last calls and console writes ("> "); {dir} is replaced
    bool whole = false;             // the tail is the whole log
  };
  // Expected console lines for the two link errors; the code in parentheses is the error value the
  // script returns.
  const std::string openError = "> Error\x81\x46 Cannot open the USB port(1004)\n";
  const std::string selectError =
      "> Error\x81\x46 Printer with selected number is not found(1008)\n";
  const Case cases[] = {
      {"first LinkOpen",
       [](SequenceRig& f) {
         // Scripted replies are taken in call order; here the very first LinkOpen, for the printer
         // list, fails with 1004, so the log holds nothing but that open, its message and the
         // close.
         f.t.link.script["LinkOpen"] = {{0, 1004}};
       },
       {"LinkOpen", openError, "LinkClose"},
       true},
      {"LinkOpen before the serial line",
       [](SequenceRig& f) {
         // The list's LinkOpen succeeds and the second one, for the serial line, fails.
         f.t.link.script["LinkOpen"] = {{1, 0}, {0, 1004}};
       },
       {"> Start downloading...\n", "LinkClose", "LinkOpen", openError, "LinkClose"}},
      {"LinkSelectPrinter before the serial line",
       [](SequenceRig& f) {
         f.t.link.script["LinkSelectPrinter"] = {{0, 1008}};
       },
       {"> Start downloading...\n", "LinkClose", "LinkOpen", "LinkSelectPrinter(SN000001)",
        selectError, "LinkClose"}},
      {"installed versions",
       [](SequenceRig& f) {
         // The versions read, LinkGetInfo(3), fails; the expected tail shows its own message, a
         // close, then a second message with code 3 before the last LinkClose.
         f.t.link.script["LinkGetInfo"] = {{0, 0}};
       },
       {"LinkGetInfo(3)", "> PINFTAG_ENGID information acquisition failure.\n", "LinkClose",
        "> Cannot get the F/W verision from printer. (3)\n", "LinkClose"}},
      {"USB stamp of a missing file",
       [](SequenceRig& f) { f.SetMissingImage(f.settings.usb); },
       {"LinkGetInfo(3)", "LinkClose", "> Cannot get the verision from USB binary file. (5)\n",
        "LinkClose"}},
      {"MAIN stamp with a letter that is no digit",
       [](SequenceRig& f) {
         auto bytes = ImageBytes(Kind::kMain, 1, 1);
         // A 'G' in the major's second digit makes the MAIN text stamp unreadable, reported with
         // code 2.
         bytes[27] = 'G';
         f.SetImage(f.settings.mainNewPcb, "main.bin", bytes);
       },
       {"LinkGetInfo(3)", "LinkClose",
        "> Cannot get the verision from MAIN(New PCB) binary file. (2)\n", "LinkClose"}},
      {"USB sender",
       [](SequenceRig& f) {
         f.SetImage(f.settings.usb, "usb.bin", ImageBytes(Kind::kUsb, 1, 1));
         // The first block fails with 2600; the log shows the download begun with the whole
         // 49152-byte size, one 4096-byte block, and LinkEndDownload still called before
         // LinkClose.
         f.t.link.script["LinkSendBlock"] = {{0, 2600}};
       },
       {"> Downloading USB file... [{dir}usb.bin]\n", "LinkOpen", "LinkSelectPrinter(SN000001)",
        "LinkBeginDownload(6,16384,49152)", "LinkSendBlock(4096)",
        "> Error\x81\x46 USB communication error(2600)\n", "LinkEndDownload", "LinkClose"}},
      {"DSP sender",
       [](SequenceRig& f) {
         f.SetImage(f.settings.dsp, "dsp.bin", ImageBytes(Kind::kDsp, 1, 1));
         // Beginning the DSP download fails with 3201; LinkEndDownload and LinkClose still follow.
         f.t.link.script["LinkBeginDownload"] = {{0, 3201}};
       },
       {"> Downloading DSP file... [{dir}dsp.bin]\n", "LinkOpen", "LinkSelectPrinter(SN000001)",
        "LinkBeginDownload(0,0,61440)", "> Error\x81\x46 Flash download mode error(3201)\n",
        "LinkEndDownload", "LinkClose"}},
      {"LinkOpen before the board identification",
       [](SequenceRig& f) {
         // Three opens succeed (list, serial line, versions) and the fourth, for the board
         // identification, fails; the USB notice is written between the versions close and that
         // open.
         f.t.link.script["LinkOpen"] = {{1, 0}, {1, 0}, {1, 0}, {0, 1004}};
       },
       {"LinkClose", "> No usb downloadFile...\n", "LinkOpen", openError, "LinkClose"}},
      {"LinkSelectPrinter before the board identification",
       [](SequenceRig& f) {
         // Wraps the host's LinkSelectPrinter so the third select of the run, the one for the
         // board, fails with 1008 while the others go to the saved function. The saved function is
         // skipped on the failing call, so the wrapper adds that call to the log itself; n lives
         // in the mutable lambda and counts across the run.
         auto select = f.t.host.link.LinkSelectPrinter;
         f.t.host.link.LinkSelectPrinter = [&f, select, n = 0](const unsigned char* serial,
                                                               LinkError* err) mutable {
           if (++n != 3) return select(serial, err);
           f.t.link.calls.push_back("LinkSelectPrinter(SN000001)");
           *err = 1008;
           return 0;
         };
       },
       {"> No usb downloadFile...\n", "LinkOpen", "LinkSelectPrinter(SN000001)", selectError,
        "LinkClose"}},
      {"engine record for the board",
       [](SequenceRig& f) {
         // The versions read succeeds and the board read gets the reply {2, 0}, which the run
         // reports as missing firmware information.
         f.t.link.script["LinkGetInfo"] = {{1, 0}, {2, 0}};
       },
       {"LinkOpen", "LinkSelectPrinter(SN000001)", "LinkGetInfo(3)", "LinkClose", "> \n",
        "> Error:Can't get the printer firmware information...\n"}},
      {"unrecognised board, no MAIN slot configured",
       [](SequenceRig& f) {
         // R7734101 matches neither board name used elsewhere and no MAIN image is set, so the run
         // stops at board recognition.
         f.t.link.printers[0].engine = test::MakeEngineRecord("R7734101", 1, 0, 1, 0, 1, 0, 1, 0);
       },
       {"LinkOpen", "LinkSelectPrinter(SN000001)", "LinkGetInfo(3)", "LinkClose", "> \n",
        "> Error:Incorrect Program Type...\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceRig f;
    f.LogWritesWithCalls();
    // Two identical printers: any call naming SN000002 would mean the run went on past the
    // failure.
    f.AddPrinter("SN000001", "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
    f.AddPrinter("SN000002", "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
    c.setup(f);

    EXPECT_FALSE(Upgrade(f.t.host, f.settings));

    std::vector<std::string> tail = c.tail;
    // Appending an empty element gives the folder path with a trailing separator, matching the
    // image paths the run prints.
    std::string dirText = (f.folder.path() / "").string();
    for (std::string& line : tail) {
      if (auto at = line.find("{dir}"); at != std::string::npos) line.replace(at, 5, dirText);
    }
    const auto& calls = f.t.link.calls;
    if (c.whole) {
      EXPECT_EQ(calls, tail);
    }
    // When the log is shorter than the tail, only its whole length is compared, so the check fails
    // with a diff instead of reading before begin().
    const auto kept = std::min(std::ssize(calls), std::ssize(tail));
    EXPECT_EQ(std::vector<std::string>(calls.end() - kept, calls.end()), tail);
    for (const std::string& call : calls) {
      EXPECT_EQ(call.find("SN000002"), std::string::npos);
    }
    // The display pause happens exactly once and is the last sleep, so failing runs still end
    // through that single pause.
    EXPECT_EQ(std::count(f.t.clock.sleeps.begin(), f.t.clock.sleeps.end(), kDispWait), 1);
    EXPECT_EQ(f.t.clock.sleeps.empty() ? 0 : f.t.clock.sleeps.back(), kDispWait);
    EXPECT_TRUE(f.t.link.violations.empty());
  }
}

TEST(WaitForRewrite, CountsDownWholeSecondsAndNeverShowsAWrappedValue) {
  // 30, then every second twice, down to the pass that shows 0 (at 29.5 s) and its pause.
  std::string thirty = Countdown({30});
  // Each pass strips the closing newlines so they come once at the end: 30 is shown once, 29 down
  // to 1 twice each (one per 500 ms pause), 0 once, which makes 60 pauses for 30000 ms.
  for (int s = 29; s >= 0; --s) {
    thirty.resize(thirty.size() - 2);  // the closing "\n\n" comes once, at the end
    thirty += s > 0 ? Countdown({s, s}) : Countdown({0});
  }
  struct Case {
    std::uint32_t waitMs;
    std::uint32_t stepPerReading;
    std::string out;
    std::size_t pauses;  // of 500 ms each
  } cases[] = {
      {30000, 0, thirty, 60},       // 30 s in all
      {999, 0, Countdown({0}), 1},  // below a second: one line showing 0
      {0, 0, Countdown({0}), 1},
      {1000, 1001, "\n\n", 0},         // more than W passed before the first line
      {2000, 900, Countdown({1}), 1},  // the second pass finds 2300 ms elapsed: no line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waitMs);
    test::TestHost t;
    t.clock.now = 0xFFFFFF00u;  // the tick counter wraps round during the wait
    // Each clock reading advances the tick by this much; with 0 the expected counts follow from
    // the 500 ms pauses alone.
    t.clock.stepPerReading = c.stepPerReading;
    WaitForRewrite(t.host, c.waitMs);
    EXPECT_EQ(t.out, c.out);
    // The wait must pause only in 500 ms steps, and exactly as many times as the case lists.
    EXPECT_EQ(t.clock.sleeps, std::vector<std::uint32_t>(c.pauses, 500));
  }
}

// One new-PCB printer: MAIN 01.00 against image 01.01 is sent, DSP 02.05 equals its image and is
// skipped, no USB image is set, TABLE 00.10 against 105.02 is sent, and density 65 is raised to
// 70.
TEST_F(SequenceTest, TypicalPrinterFromVersionsToReport) {
  AddPrinter("SN000001", "R7734100", 0x01, 0x00, 0x02, 0x05, 0x03, 0x00, 0x00, 0x10);
  t.link.printers[0].density = 65;
  std::string main = SetImage(settings.mainNewPcb, "main.bin", ImageBytes(Kind::kMain, 1, 1));
  std::string dsp = SetImage(settings.dsp, "dsp.bin", ImageBytes(Kind::kDsp, 2, 5));
  std::string table = SetImage(settings.table, "table.bin", ImageBytes(Kind::kTable, 0x105, 2));
  // A new-PCB printer never looks at the old-PCB image.
  SetMissingImage(settings.mainOldPcb);
  // Below a second, so the TABLE countdown shows only 0, as in the WaitForRewrite cases.
  settings.tableWaitTime = 999;

  EXPECT_TRUE(Upgrade(t.host, settings));

  std::string report = "verifying the information on the upgraded firmware.\n\n";
  const char* sections[] = {"----- MAIN -----\n", "\n----- DSP -----\n", "\n----- USB -----\n",
                            "\n----- TABLE -----\n"};
  // The fake record is not changed by downloads, so the closing report repeats the versions read
  // at the start.
  const char* versions[] = {"01.00", "02.05", "03.00", "00.10"};
  for (int i = 0; i < 4; ++i) {
    report += std::string(sections[i]) + "Program Name  = \nProgram Type  = \nCreate Date   = \n" +
              "Version       = " + versions[i] + " \n";
  }
  EXPECT_EQ(t.out,
            "\nStart download.(Number of printers connected = 1)\n"
            "\nDetected 1 printer(s)\n"
            "Start downloading...\n"
            "\nNo1.  Printer S/N = [SN000001] \n\n"
            "No usb downloadFile...\n" +
                kSeparator +
                "Printer(Main NEW) Version = 01.00 \nBinary(Main NEW) Version = 01.01 \n" +
                kSeparator + "Downloading MAIN file (New PCB)... [" + main + "]\n" +
                "Sent          256 byte(s) \r" + "Finished." + std::string(50, ' ') + "\n" +
                Countdown({0}) + kSeparator +
                "Printer(Dsp) Version = 02.05 \nBinary(Dsp) Version = 02.05 \n" + kSeparator +
                "Skip DSP downloading... [" + dsp + "]\n" + kSeparator +
                "Printer(Table) Version = 00.10 \nBinary(Table) Version = 105.02 \n" + kSeparator +
                "Downloading TABLE file... [" + table + "]\n" + "Sent          256 byte(s) \r" +
                "Finished." + std::string(51, ' ') + "\n" + Countdown({0}) +
                "Completed firmware upgrade.\n"
                "\n\n"
                "\nUpdating Density Lami\nCurrent Density Lami = 65\n"
                "Density Lami was updated to 70\n\n" +
                report + "\n");

  const std::string s = "LinkSelectPrinter(SN000001)";
  // Each step opens the link, selects the printer and closes it again; MAIN and TABLE each get one
  // begin, one 256-byte block and one end.
  EXPECT_EQ(t.link.calls, (std::vector<std::string>{
                              "LinkOpen",
                              "LinkEnumPrinters",
                              "LinkClose",  // list
                              "LinkOpen",
                              s,
                              "LinkClose",  // serial line
                              "LinkOpen",
                              s,
                              "LinkGetInfo(3)",
                              "LinkClose",  // versions
                              "LinkOpen",
                              s,
                              "LinkGetInfo(3)",
                              "LinkClose",  // board
                              "LinkOpen",
                              s,
                              "LinkBeginDownload(1,0,256)",
                              "LinkSendBlock(256)",  // MAIN
                              "LinkEndDownload",
                              "LinkClose",  //
                              "LinkOpen",
                              s,
                              "LinkBeginDownload(2,0,256)",
                              "LinkSendBlock(256)",  // TABLE
                              "LinkEndDownload",
                              "LinkClose",  //
                              "LinkOpen",
                              s,
                              "LinkGetStatus",
                              "LinkClose",  // ready
                              "LinkOpen",
                              s,
                              "LinkGetInfo(74)",
                              "LinkSetInfo(74,70)",
                              "LinkClose",  // density
                              "LinkOpen",
                              s,
                              "LinkGetInfo(3)",
                              "LinkClose",  // report
                          }));
  // The last entry is the single display pause.
  EXPECT_EQ(t.clock.sleeps, (std::vector<std::uint32_t>{500, 500, 300, kDispWait}));
  EXPECT_TRUE(t.link.violations.empty());
}

TEST_F(SequenceTest, StatesStartAfreshForEveryPrinter) {
  // Printer 1 (USB 01.00) takes the 02.00 image; printer 2, already at 02.00 and on another board,
  // must carry over no state from the first.
  AddPrinter("SN000001", "R7734100", 1, 0, 1, 0, 0x01, 0x00, 1, 0);
  AddPrinter("SN000002", "R6518200", 1, 0, 1, 0, 0x02, 0x00, 1, 0);
  std::string usb = SetImage(settings.usb, "usb.bin", ImageBytes(Kind::kUsb, 2, 0));

  EXPECT_TRUE(Upgrade(t.host, settings));

  // The USB image went to the first printer only; the second skips it and so has nothing to
  // complete, wait for or report.
  std::string second = t.out.substr(t.out.find("No2."));
  // Printer 2's board is the old-PCB kind, so its MAIN notice names that slot, which is empty
  // here.
  EXPECT_EQ(second, "No2.  Printer S/N = [SN000002] \n\n" + kSeparator +
                        "Printer(Usb) Version = 02.00 \nBinary(Usb) Version = 02.00 \n" +
                        kSeparator + "Skip USB downloading... [" + usb +
                        "]\n"
                        "No main downloadFile (Old PCB)...\n"
                        "No dsp downloadFile...\n"
                        "No Table downloadFile...\n"
                        "\n");
  // The completion line, the download and the readiness check (LinkGetStatus) each appear once,
  // for printer 1 only.
  EXPECT_EQ(Count(t.out, "Completed firmware upgrade.\n"), 1u);
  EXPECT_EQ(t.link.downloads.size(), 1u);
  EXPECT_EQ(t.link.CountCalls("LinkGetStatus"), 1);
}

TEST(Sequence, OnlyForceDownloadOneSendsImagesThatAreNotNewer) {
  // Runs force values 0, 1 and 2 over a printer equal on USB, MAIN and TABLE and newer on DSP.
  for (std::uint32_t force : {0u, 1u, 2u}) {
    SCOPED_TRACE(force);
    SequenceRig f;
    // Equal versions everywhere but DSP, where the printer is newer than the image.
    f.AddPrinter("SN000001", "R7734100", 1, 0, 2, 0, 1, 0, 1, 0);
    f.SetImage(f.settings.usb, "usb.bin", ImageBytes(Kind::kUsb, 1, 0));
    f.SetImage(f.settings.mainNewPcb, "main.bin", ImageBytes(Kind::kMain, 1, 0));
    f.SetImage(f.settings.dsp, "dsp.bin", ImageBytes(Kind::kDsp, 1, 0));
    f.SetImage(f.settings.table, "table.bin", ImageBytes(Kind::kTable, 1, 0));
    auto old = ImageBytes(Kind::kMain, 9, 9);
    old.resize(512);  // a size of its own, so a wrong MAIN slot shows in the download
    f.SetImage(f.settings.mainOldPcb, "old.bin", old);
    f.settings.forceDownload = force;

    EXPECT_TRUE(Upgrade(f.t.host, f.settings));

    EXPECT_EQ(Count(f.t.out, "Binary("), 4u);  // version lines come in either case
    const std::vector<std::string> begins = f.CallsStartingWith("LinkBeginDownload");
    // With force 1 all four images go out in the order USB, MAIN (the 256-byte new-PCB image, not
    // the 512-byte old one), DSP, TABLE.
    if (force == 1) {
      EXPECT_EQ(begins, (std::vector<std::string>{
                            "LinkBeginDownload(6,16384,49152)", "LinkBeginDownload(1,0,256)",
                            "LinkBeginDownload(0,0,61440)", "LinkBeginDownload(2,0,256)"}));
      EXPECT_EQ(Count(f.t.out, "Skip "), 0u);
      EXPECT_EQ(Count(f.t.out, "Completed firmware upgrade.\n"), 1u);
    } else {
      // Any other force value sends nothing, so no completion line is written.
      EXPECT_TRUE(begins.empty());
      EXPECT_EQ(Count(f.t.out, "Skip "), 4u);
      EXPECT_EQ(Count(f.t.out, "Completed firmware upgrade.\n"), 0u);
    }
  }
}

// Failures after the downloads make the result false but let the run go on; each case checks the
// result, a telltale piece of output and that the display pause is still the last sleep.
TEST(Sequence, RunResultCountsFailuresThatDoNotEndIt) {
  struct Case {
    const char* name;
    std::function<void(SequenceRig&)> setup;
    bool ok;
    std::string shows;
  } cases[] = {
      {"all well", [](SequenceRig&) {}, true,
       "Density Lami does not need to be changed.\n\nverifying"},
      {"no printer", [](SequenceRig& f) { f.t.link.printers.clear(); }, true,
       "\nStart download.(Number of printers connected = 0)\n\nDetected 0 printer(s)\n"
       "Start downloading...\n"},
      // Opens: list, serial line, versions, board, TABLE download, then the readiness wait.
      {"not ready: no density update, the report all the same",
       [](SequenceRig& f) {
         // The sixth open fails: the readiness wait reports the error, density is skipped and the
         // report still follows.
         f.t.link.script["LinkOpen"] = {{1}, {1}, {1}, {1}, {1}, {0, 1004}};
       },
       false, "Completed firmware upgrade.\n\nError: Cannot open the USB port(1004)\nverifying"},
      {"density not written",
       [](SequenceRig& f) {
         // 65 is below the wanted 70, which forces a write that the script then fails with 1006.
         f.t.link.printers[0].density = 65;
         f.t.link.script["LinkSetInfo"] = {{0, 1006}};
       },
       false, "Density Lami could not updated (Error=1006)\n\n"},
      // Engine reads: versions, board, density (tag 74), then the report.
      {"report not read",
       [](SequenceRig& f) {
         // The fourth engine read, for the report, fails; the three before it succeed.
         f.t.link.script["LinkGetInfo"] = {{1}, {1}, {1}, {0}};
       },
       false, "\nPINFTAG_ENGID information acquisition failure.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceRig f;
    f.AddPrinter("SN000001", "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
    f.SetImage(f.settings.table, "table.bin", ImageBytes(Kind::kTable, 1, 1));
    c.setup(f);

    EXPECT_EQ(Upgrade(f.t.host, f.settings), c.ok);
    EXPECT_NE(f.t.out.find(c.shows), std::string::npos) << f.t.out;
    EXPECT_EQ(f.t.clock.sleeps.empty() ? 0 : f.t.clock.sleeps.back(), kDispWait);
  }
}

TEST_F(SequenceTest, MoreThan128PrintersAreAllProcessedInListOrder) {
  std::vector<std::string> expected;
  // 200 printers, more than 128, go through in list order with three selects each, as nothing is
  // sent.
  for (int i = 1; i <= 200; ++i) {
    char serial[9];
    // Eight characters plus the terminator fill the 9-byte buffer: P0000001 to P0000200.
    std::snprintf(serial, sizeof serial, "P%07d", i);
    AddPrinter(serial, "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
    // Serial line, versions and board each select the printer.
    for (int k = 0; k < 3; ++k)
      expected.push_back(std::string("LinkSelectPrinter(") + serial + ")");
  }
  // The library reports two entries more than it filled: they read as zero bytes, which
  // select no printer, and the run ends there.
  t.link.enumResult = 202;
  // Only the first zero entry is selected; that select fails, so no printer numbered 201 is
  // announced.
  expected.push_back("LinkSelectPrinter(\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00)");

  EXPECT_FALSE(Upgrade(t.host, settings));

  EXPECT_EQ(CallsStartingWith("LinkSelectPrinter"), expected);
  EXPECT_NE(t.out.find("(Number of printers connected = 202)"), std::string::npos);
  EXPECT_NE(t.out.find("\nNo200.  Printer S/N = [P0000200] \n\n"), std::string::npos);
  EXPECT_EQ(t.out.find("No201."), std::string::npos);
}

// Every decision the run can take, from the installed version, the image and the force switch.
TEST(DecideComponent, NewerForcedSameOlderOrNoImage) {
  // An ImageStamp gives whether the slot is set, the read error and the version, in that order:
  // none is unset, unreadable is set with error 5.
  const ImageStamp none{};
  const ImageStamp unreadable{true, 5, {}};
  auto image = [](std::uint32_t major, std::uint32_t minor) {
    return ImageStamp{true, 0, {major, minor}};
  };
  struct Case {
    const char* what;
    FirmwareVersion installed;
    ImageStamp image;
    std::uint32_t force;
    Decision decision;
  } cases[] = {
      {"newer minor", {1, 0}, image(1, 1), 0, Decision::kSendNewer},
      {"newer major, smaller minor", {1, 9}, image(2, 0), 0, Decision::kSendNewer},
      {"newer and forced", {1, 0}, image(1, 1), 1, Decision::kSendNewer},
      {"same", {1, 1}, image(1, 1), 0, Decision::kSkipSame},
      {"same, forced", {1, 1}, image(1, 1), 1, Decision::kSendForced},
      {"printer newer", {2, 0}, image(1, 9), 0, Decision::kSkipPrinterNewer},
      {"printer newer, forced", {2, 0}, image(1, 9), 1, Decision::kSendForced},
      {"only 1 forces", {1, 1}, image(1, 1), 2, Decision::kSkipSame},
      {"image stamp above a byte", {0xFF, 0}, image(0x105, 0), 0, Decision::kSendNewer},
      {"no image", {1, 0}, none, 1, Decision::kNoImage},
      {"unreadable stamp", {1, 0}, unreadable, 1, Decision::kStampUnreadable},
  };
  // Major is compared before minor, a newer image is reported as newer even when forced, force
  // counts only when it equals 1, and a missing or unreadable image wins even over force 1.
  for (const Case& c : cases) {
    EXPECT_EQ(DecideComponent(c.installed, c.image, c.force), c.decision) << c.what;
  }
}

// Prints each part as at least two uppercase hex digits, so the pair (0x105, 2) becomes "105.02".
std::string Version(FirmwareVersion v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X.%02X", static_cast<unsigned>(v.major),
                static_cast<unsigned>(v.minor));
  return text;
}

// Serials are fixed eight-byte fields with no terminator; zero bytes are kept as they are.
std::string SerialText(const unsigned char* serial) {
  return std::string(reinterpret_cast<const char*>(serial), 8);
}

// Writes every event as one line, in the order the run tells them.
class RecordingEvents : public RunEvents {
 public:
  std::vector<std::string> events;

  // The span holds consecutive eight-byte serials, appended in list order.
  void PrintersListed(std::span<const unsigned char> serials) override {
    std::string line = "listed";
    for (std::size_t at = 0; at < serials.size(); at += 8) line += " " + SerialText(&serials[at]);
    events.push_back(line);
  }
  void PrinterStarted(const PrinterId& printer) override {
    events.push_back("started " + std::to_string(printer.number) + " " +
                     SerialText(printer.serial.data()));
  }
  void InstalledVersionsRead(const PrinterId&, const InstalledVersions& v) override {
    events.push_back("installed main " + Version(v.main) + " dsp " + Version(v.dsp) + " usb " +
                     Version(v.usb) + " table " + Version(v.table));
  }
  void BoardIdentified(const PrinterId&, Board board) override {
    events.push_back(board == Board::kOldPcb ? "board old" : "board new");
  }
  void ComponentDecided(const PrinterId&, const ComponentDecision& d) override {
    // Indexed by the Decision enumerator's value, so the names must follow the enum's order; the
    // same holds for the outcome, result, step and component tables below.
    static const char* const kDecisions[] = {"send newer", "send forced",
                                             "skip same",  "skip printer newer",
                                             "no image",   "stamp unreadable"};
    // An unset slot prints "none", a stamp error its code, otherwise the image version.
    std::string image = !d.image.configured  ? "none"
                        : d.image.error != 0 ? "error " + std::to_string(d.image.error)
                                             : Version(d.image.version);
    events.push_back("decided " + Name(d.component) + " " + Version(d.installed) + " " + image +
                     " " + kDecisions[static_cast<int>(d.decision)]);
  }
  void DownloadAnnounced(const DownloadInfo& download) override {
    events.push_back("announced " + Name(download.component()) + " " +
                     std::to_string(download.image->size));
  }
  void DownloadFinished(const DownloadInfo& download, const TransferResult& r) override {
    // r.sent counts the bytes accepted before a failure, e.g. 4096 after one good block of a
    // 49152-byte USB image.
    events.push_back("finished " + Name(download.component()) + " " + (r.ok() ? "ok " : "failed ") +
                     std::to_string(r.sent) + Shown(r.failure()));
  }
  void RewriteWait(const PrinterId&, Component component, std::uint32_t ms) override {
    events.push_back("rewrite " + Name(component) + " " + std::to_string(ms));
  }
  void ReadinessEnded(const PrinterId&, const ReadyWait& wait) override {
    // lastStatus is empty when no status was read; a status with no error text prints alone, as in
    // "ready no 2600".
    events.push_back(std::string("ready ") + (wait.ready ? "yes" : "no") + " " +
                     (wait.lastStatus ? std::to_string(*wait.lastStatus) : "none") +
                     Shown(wait.failure));
  }
  void DensityUpdated(const PrinterId&, std::uint32_t, const DensityUpdate& d) override {
    static const char* const kOutcomes[] = {"kept", "raised", "not reached", "read failed",
                                            "write failed"};
    events.push_back(std::string("density ") + kOutcomes[static_cast<int>(d.outcome)] + " " +
                     std::to_string(d.before) + " " + std::to_string(d.after) + Shown(d.failure));
  }
  void ReportPrinted(const PrinterId&, const std::optional<EngineInfoRecord>& record) override {
    events.push_back(record ? "report main " + Version(VersionsOf(*record).main) : "report none");
  }
  void PrinterFinished(const PrinterId& printer, PrinterResult result,
                       const std::optional<Failure>& failure) override {
    static const char* const kResults[] = {"upgraded", "up to date", "failed"};
    events.push_back("printer " + std::to_string(printer.number) + " " +
                     kResults[static_cast<int>(result)] + Failed(failure));
  }
  void RunEnded(bool ok, const std::optional<Failure>& failure) override {
    events.push_back(std::string("run ") + (ok ? "ok" : "failed") + Failed(failure));
  }

 private:
  static std::string Name(Component c) {
    static const char* const kNames[] = {"USB", "MAIN", "DSP", "TABLE"};
    return kNames[static_cast<int>(c)];
  }
  static std::string Shown(const ShownError& shown) {
    // An empty text prints nothing, its code included.
    return shown.text.empty() ? "" : " (" + std::to_string(shown.code) + ") " + shown.text;
  }
  static std::string Failed(const std::optional<Failure>& failure) {
    // A failure's component is printed even for steps such as list, where the expected lines show
    // USB.
    static const char* const kSteps[] = {"list",         "select",        "versions",
                                         "stamp",        "download",      "board open",
                                         "board record", "unknown board", "stopped"};
    if (!failure) return "";
    return std::string(" at ") + kSteps[static_cast<int>(failure->step)] + " " +
           Name(failure->component) + Shown(failure->shown);
  }
};

// The events of a run, in order, as a summary or a record will see them; none changes what the
// run prints (the same run without an observer prints the same bytes).
TEST(RunEvents, OneUpgradeRunToldStepByStep) {
  const std::string colon = "\x81\x46";
  struct Case {
    const char* what;
    std::function<void(SequenceRig&)> setup;
    std::vector<std::string> events;
  } cases[] = {
      {"two printers: one upgraded, one up to date",
       [](SequenceRig& f) {
         f.AddPrinter("SN000001", "R7734100", 0x01, 0x00, 0x02, 0x05, 0x03, 0x00, 0x00, 0x10);
         f.AddPrinter("SN000002", "R6518200", 0x01, 0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x05);
         f.t.link.printers[0].density = 65;
         f.SetImage(f.settings.mainNewPcb, "main.bin", ImageBytes(Kind::kMain, 1, 1));
         f.SetImage(f.settings.mainOldPcb, "old.bin", ImageBytes(Kind::kMain, 1, 1));
         f.SetImage(f.settings.dsp, "dsp.bin", ImageBytes(Kind::kDsp, 2, 5));
         f.SetImage(f.settings.table, "table.bin", ImageBytes(Kind::kTable, 0x105, 2));
         f.settings.mainWaitTime = 2000;
         f.settings.tableWaitTime = 999;
         f.t.link.printers[1].engine[1 + 38 * 6 + 34] = 0x05;  // TABLE 05.02 beats the image
         f.t.link.printers[1].engine[1 + 38 * 6 + 35] = 0x02;
       },
       {"listed SN000001 SN000002",
        "started 1 SN000001",
        "installed main 01.00 dsp 02.05 usb 03.00 table 00.10",
        "decided USB 03.00 none no image",
        "board new",
        "decided MAIN 01.00 01.01 send newer",
        "announced MAIN 256",
        "finished MAIN ok 256",
        "rewrite MAIN 2000",
        "decided DSP 02.05 02.05 skip same",
        "decided TABLE 00.10 105.02 send newer",
        "announced TABLE 256",
        "finished TABLE ok 256",
        "rewrite TABLE 999",
        "ready yes 0",
        "density raised 65 70",
        "report main 01.00",
        "printer 1 upgraded",
        "started 2 SN000002",
        "installed main 01.01 dsp 03.00 usb 03.00 table 05.02",
        "decided USB 03.00 none no image",
        "board old",
        "decided MAIN 01.01 01.01 skip same",
        "decided DSP 03.00 02.05 skip printer newer",
        "decided TABLE 05.02 105.02 send newer",
        "announced TABLE 256",
        "finished TABLE ok 256",
        "rewrite TABLE 999",
        "ready yes 0",
        "density kept 70 70",
        "report main 01.01",
        "printer 2 upgraded",
        "run ok"}},
      {"a failed download ends the printer and the run",
       [](SequenceRig& f) {
         f.AddPrinter("SN000001", "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
         f.AddPrinter("SN000002", "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
         f.SetImage(f.settings.usb, "usb.bin", ImageBytes(Kind::kUsb, 1, 1));
         // The first 4096-byte block is accepted and the second fails with 2600, so the finished
         // event reports 4096 sent and both the printer and the run end at that download.
         f.t.link.script["LinkSendBlock"] = {{1, 0}, {0, 2600}};
       },
       {"listed SN000001 SN000002", "started 1 SN000001",
        "installed main 01.00 dsp 01.00 usb 01.00 table 01.00",
        "decided USB 01.00 01.01 send newer", "announced USB 49152",
        "finished USB failed 4096 (2600) Error" + colon + " USB communication error(2600)",
        "printer 1 failed at download USB (2600) Error" + colon + " USB communication error(2600)",
        "run failed at download USB (2600) Error" + colon + " USB communication error(2600)"}},
      {"not ready: no density, the report all the same",
       [](SequenceRig& f) {
         f.AddPrinter("SN000001", "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
         f.SetImage(f.settings.table, "table.bin", ImageBytes(Kind::kTable, 1, 1));
         // The printer answers status 2600, so readiness ends with "no", density is skipped, and
         // the run fails though printer 1 counts as upgraded.
         f.t.link.printers[0].statuses = {2600};
       },
       {"listed SN000001", "started 1 SN000001",
        "installed main 01.00 dsp 01.00 usb 01.00 table 01.00", "decided USB 01.00 none no image",
        "board new", "decided MAIN 01.00 none no image", "decided DSP 01.00 none no image",
        "decided TABLE 01.00 01.01 send newer", "announced TABLE 256", "finished TABLE ok 256",
        "rewrite TABLE 0", "ready no 2600", "report main 01.00", "printer 1 upgraded",
        "run failed"}},
      {"an unknown board",
       [](SequenceRig& f) { f.AddPrinter("SN000001", "R0000000", 1, 0, 1, 0, 1, 0, 1, 0); },
       {"listed SN000001", "started 1 SN000001",
        "installed main 01.00 dsp 01.00 usb 01.00 table 01.00", "decided USB 01.00 none no image",
        "printer 1 failed at unknown board USB (0) Error:Incorrect Program Type...",
        "run failed at unknown board USB (0) Error:Incorrect Program Type..."}},
      {"the printers cannot be listed",
       [](SequenceRig& f) {
         // Listing fails at its LinkOpen, so the run ends before any printer event.
         f.t.link.script["LinkOpen"] = {{0, 1004}};
       },
       {"run failed at list USB (1004) Error" + colon + " Cannot open the USB port(1004)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs twice on separate rigs, once without an observer and once with
    // RecordingEvents; calls and output must match between them.
    SequenceRig quiet;
    c.setup(quiet);
    Upgrade(quiet.t.host, quiet.settings);

    SequenceRig f;
    c.setup(f);
    RecordingEvents recording;
    Upgrade(f.t.host, f.settings, recording);

    EXPECT_EQ(recording.events, c.events);
    EXPECT_EQ(f.t.link.calls, quiet.t.link.calls);
    std::string quietOut = quiet.t.out;  // its image paths lie in a folder of its own
    const std::string quietFolder = quiet.folder.path().string();
    // Puts this run's folder path in place of the quiet run's, so the outputs can be compared byte
    // for byte.
    for (auto at = quietOut.find(quietFolder); at != std::string::npos;
         at = quietOut.find(quietFolder, at)) {
      quietOut.replace(at, quietFolder.size(), f.folder.path().string());
    }
    EXPECT_EQ(f.t.out, quietOut);
  }
}

// An observer that cannot go on (a run record that can no longer be written) ends the run through
// the stop channel at the next step between two: the transfer at hand and its countdown are
// finished, nothing more is sent, and the printers after it are not touched.
TEST(RunEvents, AStopAskedDuringATransferEndsTheRunAfterItsCountdown) {
  // Records events like its base, then, once a download has finished, asks the host's stop channel
  // to end after the current step.
  class StopAfterTheDownload : public RecordingEvents {
   public:
    explicit StopAfterTheDownload(const Host& host) : host_(host) {}
    void DownloadFinished(const DownloadInfo& download, const TransferResult& result) override {
      RecordingEvents::DownloadFinished(download, result);
      host_.stop.EndAfterStep();
    }

   private:
    // Holds a reference, so the host must outlive this observer; here both live in the test's
    // scope.
    const Host& host_;
  };
  SequenceRig f;
  f.AddPrinter("SN000001", "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
  f.AddPrinter("SN000002", "R7734100", 1, 0, 1, 0, 1, 0, 1, 0);
  f.SetImage(f.settings.mainNewPcb, "main.bin", ImageBytes(Kind::kMain, 1, 1));
  f.SetImage(f.settings.table, "table.bin", ImageBytes(Kind::kTable, 1, 1));
  f.settings.mainWaitTime = 2000;
  StopAfterTheDownload events(f.t.host);
  EXPECT_FALSE(Upgrade(f.t.host, f.settings, events));
  // The last five events: the MAIN download completes and its 2000 ms countdown runs before the
  // printer and the run report the stop.
  const std::vector<std::string> tail(events.events.end() - 5, events.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"announced MAIN 256", "finished MAIN ok 256",
                                            "rewrite MAIN 2000", "printer 1 failed at stopped USB",
                                            "run failed at stopped USB"}));
  // TABLE is never begun, and MAIN's single begin is matched by one end.
  EXPECT_EQ(f.t.link.CountCalls("LinkBeginDownload"), 1);
  EXPECT_EQ(f.t.link.CountCalls("LinkEndDownload"), 1);
  // Printer 2 is never selected.
  EXPECT_EQ(f.t.link.CountCalls("LinkSelectPrinter(SN000002)"), 0);
  EXPECT_NE(f.t.out.find("Remaining 0 sec."), std::string::npos);  // the countdown ran out
  EXPECT_TRUE(f.t.link.violations.empty());
}

}  // namespace
}  // namespace vn
