/*
 * Exercises the printer simulator through the LinkApi table the tool calls: sim::LoadBench reads a
 * bench text of printers, faults and delays, and BindLinkApi binds sim::EntryPoints. Tests
 * download generated images and read stamped versions back from the engine record, carry versions
 * and density across runs through a state file, and shape calls with faults and delays. They
 * expect rule breaks as journal lines starting with VIOLATION. Bad bench lines must be named and
 * make opens fail. Identical call courses run against the simulator and the scripted fake link
 * must give identical answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench.h"
#include "images.h"
#include "sim.h"
#include "temp_folder.h"
#include "test_host.h"

namespace vn {
namespace {

using Bytes = std::vector<unsigned char>;

// Views a C string as the unsigned bytes the link's serial parameters take; no length travels with
// it.
const unsigned char* Serial(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}

// Gives the whole file as bytes; a file that cannot be opened yields an empty vector, which then
// fails the comparison.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The USB image goes out with its last 64 bytes first.
Bytes UsbWireOrder(const Bytes& file) {
  Bytes wire(file.end() - 64, file.end());
  wire.insert(wire.end(), file.begin(), file.end() - 64);
  return wire;
}

class SimTest : public ::testing::Test {
 protected:
  // Resetting after every test keeps simulator state, journal included, from leaking into the next
  // one.
  void TearDown() override { sim::Reset(); }

  // Journalling is forced on because Violations reads the journal, and a failed load stops the
  // test with the loader's message. The link table is bound afresh after each load.
  void Load(const std::string& bench, sim::Options options = {}) {
    options.keepJournal = true;
    std::string error;
    ASSERT_TRUE(sim::LoadBench(bench, options, error)) << error;
    link = BindLinkApi(sim::EntryPoints());
  }

  void OpenAndSelect(const unsigned char* serial) {
    // err starts at 99 so the check below sees that LinkOpen actually wrote 0.
    LinkError err = 99;
    ASSERT_EQ(link.LinkOpen(-1, &err), 1);
    ASSERT_EQ(err, 0);
    link.LinkSelectPrinter(serial, &err);
    ASSERT_EQ(err, 0);
  }

  // Sends the way the tool does: the same buffer start on every call, `offer` bytes asked each
  // time, until the counts written back add up to the size. Gives the number of blocks.
  int Send(int target, std::uint32_t address, Bytes wire, std::uint32_t offer) {
    LinkError err = 0;
    auto size = static_cast<std::uint32_t>(wire.size());
    EXPECT_EQ(link.LinkBeginDownload(target, address, size, &err), 1);
    int blocks = 0;
    // Progress counts what the printer reported, not what was offered. The 1000-block cap ends the
    // loop if the reported counts never reach the size.
    for (std::uint32_t sent = 0; sent < size && blocks < 1000; ++blocks) {
      std::uint32_t count = offer;
      EXPECT_EQ(link.LinkSendBlock(wire.data(), &count, &err), 1);
      sent += count;
    }
    EXPECT_EQ(link.LinkEndDownload(&err), 1);
    return blocks;
  }

  // Tests read this 267-byte record as one leading byte followed by 38-byte entries, with an
  // entry's version at offsets 34 and 35.
  std::array<unsigned char, 267> Engine() {
    std::array<unsigned char, 267> record{};
    std::uint32_t length = 267;
    EXPECT_EQ(link.LinkGetInfo(PINFTAG_ENGID, record.data(), &length), 1);
    return record;
  }

  std::vector<std::string> Violations() const {
    std::vector<std::string> lines;
    for (const std::string& line : sim::JournalLines()) {
      // rfind at position 0 is a prefix test: only lines starting with VIOLATION are kept.
      if (line.rfind("VIOLATION", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  LinkApi link;
};

TEST_F(SimTest, CompleteDownloadTakesTheVersionStampedInTheImage) {
  struct Case {
    sim::ImageKind kind;
    const char* version;
    std::uint32_t size;
    int target;
    std::uint32_t address;
    std::uint32_t offer;  // 0: the whole image
    int entry;
    unsigned char major, minor;
    int blocks;  // the printer takes 4096 bytes a call
  } cases[] = {
      {sim::ImageKind::Usb, "01.20", 50000, kTargetUsb, 16384, 4096, 5, 0x01, 0x20, 13},
      {sim::ImageKind::Main, "01.23", 10000, kTargetMain, 0, 0, 1, 0x01, 0x23, 3},
      {sim::ImageKind::Dsp, "02.0a", 61348, kTargetDsp, 0, 0, 3, 0x02, 0x0a, 15},
      // TABLE major 0x105 has no room in the entry's one byte: its low 8 bits stay.
      {sim::ImageKind::Table, "105.12", 100, kTargetTable, 0, 0, 6, 0x05, 0x12, 1},
  };
  // Block counts follow from the printer taking 4096 bytes a call. USB offers 4096 at a time, so
  // 50000 bytes take 13 calls with 848 in the last. MAIN offers all 10000 and needs 3 calls, DSP's
  // 61348 bytes need 15, and TABLE's 100 bytes fit in one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    test::TempFolder images;
    sim::Options options;
    options.images = images.path().string();
    // busy-after-download 2 and status 2205 0 give the readings checked below: two busy readings
    // after the download, then the status list in its order.
    Load("printer SN000001\ntake 4096\nbusy-after-download 2\nstatus 2205 0\n", options);
    Bytes file;
    std::string error;
    ASSERT_TRUE(sim::MakeImage(c.kind, c.version, c.size, file, error)) << error;
    // Only USB images are reordered for the wire; the others go out just as the file holds them.
    Bytes wire = c.target == kTargetUsb ? UsbWireOrder(file) : file;

    OpenAndSelect(Serial("SN000001"));
    // An offer of 0 in a case means each call offers the whole image size.
    EXPECT_EQ(Send(c.target, c.address, wire, c.offer != 0 ? c.offer : c.size), c.blocks);
    auto record = Engine();
    EXPECT_EQ(record[1 + 38 * c.entry + 34], c.major);
    EXPECT_EQ(record[1 + 38 * c.entry + 35], c.minor);
    // Saved in file order, so equal to the image file only when every block was read from the
    // printer's own place.
    EXPECT_EQ(ReadAll(images.PathOf("SN000001-1-" + std::to_string(c.target) + ".bin")), file);
    // Busy after the download, then on with its own readings.
    std::vector<PrinterStatus> readings;
    for (int i = 0; i < 4; ++i) {
      PrinterStatus status = 1;
      link.LinkGetStatus(&status);
      readings.push_back(status);
    }
    EXPECT_EQ(readings, (std::vector<PrinterStatus>{2100, 2100, 2205, 0}));
    EXPECT_EQ(Violations(), std::vector<std::string>{});
  }
}

TEST_F(SimTest, StateFileCarriesFlashedVersionsAndDensityToTheNextRun) {
  test::TempFolder folder;
  sim::Options options;
  // The state file path is the only thing shared by the two loads below; Reset drops everything
  // else.
  options.state = folder.PathOf("state.txt");
  // A zero byte inside the serial and inside a name must survive the file.
  const std::string bench = "printer AB\\x00CD123\nentry 6 name=T\\x00X\nprinter SN000002\n";
  // Matches the bench's AB\x00CD123 byte for byte, the zero included.
  const unsigned char zeroSerial[8] = {'A', 'B', 0, 'C', 'D', '1', '2', '3'};
  Load(bench, options);
  OpenAndSelect(zeroSerial);
  Bytes main;
  std::string error;
  ASSERT_TRUE(sim::MakeImage(sim::ImageKind::Main, "01.23", 100, main, error));
  Send(kTargetMain, 0, main, 100);
  // The density travels as four raw bytes with its length.
  std::uint32_t density = 70, length = 4;
  LinkError err = 0;
  EXPECT_EQ(link.LinkSetInfo(PINFTAG_DENSITY_LAMI, reinterpret_cast<unsigned char*>(&density),
                             &length, &err),
            1);
  link.LinkClose();

  // Reset clears the simulator, so anything seen after the reload came through the state file.
  sim::Reset();
  Load(bench, options);
  OpenAndSelect(zeroSerial);
  auto record = Engine();
  // Entry 1 is where MAIN's version shows, as in the download test.
  EXPECT_EQ(record[1 + 38 + 34], 0x01);
  EXPECT_EQ(record[1 + 38 + 35], 0x23);
  EXPECT_EQ(std::memcmp(&record[1 + 38 * 6], "T\0X\0\0\0\0\0", 8), 0);
  std::uint32_t kept = 0;
  length = 4;
  EXPECT_EQ(
      link.LinkGetInfo(PINFTAG_DENSITY_LAMI, reinterpret_cast<unsigned char*>(&kept), &length), 1);
  EXPECT_EQ(kept, 70u);
  link.LinkSelectPrinter(Serial("SN000002"), &err);
  EXPECT_EQ(Engine()[1 + 38 + 34], 0x01);  // untouched printer: still MAIN 01.00
  EXPECT_EQ(Engine()[1 + 38 + 35], 0x00);
}

TEST_F(SimTest, FaultsShapeTheCallsTheyName) {
  // A fault line names a call and which occurrence of it it hits: N hits only the Nth call, and N+
  // hits every call from the Nth on. enum-count makes LinkEnumPrinters report a count other than
  // the printers it writes.
  Load(
      "printer SN000001\ntake 4096\n"
      "fault LinkSelectPrinter 2 err=2600\n"
      "fault LinkGetInfo 1 result=2\n"
      "fault LinkGetStatus 2+ silent\n"
      "fault LinkSendBlock 1 taken=8192\n"
      "enum-count 200\n");
  LinkError err = 0;
  ASSERT_EQ(link.LinkOpen(-1, &err), 1);

  // There is room for 300 serials, filled with 0xEE, so any byte written past the first serial is
  // seen.
  std::vector<unsigned char> list(8 * 300, 0xEE);
  EXPECT_EQ(link.LinkEnumPrinters(list.data()), 200);
  EXPECT_EQ(std::memcmp(list.data(), "SN000001", 8), 0);
  EXPECT_EQ(list[8], 0xEE);  // only the printers the bench has are written

  struct Select {
    int result;
    LinkError err;
  } selects[3];
  for (Select& s : selects) s.result = link.LinkSelectPrinter(Serial("SN000001"), &s.err);
  EXPECT_EQ(selects[0].err, 0);
  EXPECT_EQ(selects[1].result, 0);  // only the second call fails
  EXPECT_EQ(selects[1].err, 2600);
  EXPECT_EQ(selects[2].err, 0);

  std::array<unsigned char, 267> record{};
  std::uint32_t length = 267;
  // result=2 changes only the returned value; the record still gets its data.
  EXPECT_EQ(link.LinkGetInfo(PINFTAG_ENGID, record.data(), &length), 2);  // and filled
  EXPECT_EQ(std::memcmp(&record[1], "R7734100", 8), 0);

  PrinterStatus status = 1;
  EXPECT_EQ(link.LinkGetStatus(&status), 1);
  EXPECT_EQ(status, 0);
  // The silent fault from the second call on leaves status untouched, so the 4242 preset survives.
  for (int i = 0; i < 2; ++i) {
    status = 4242;
    link.LinkGetStatus(&status);
    EXPECT_EQ(status, 4242);  // writes nothing from the second call on
  }

  // Reported 8192 but took its 4096: the tool's total reaches the size before the printer
  // has it all, so the image is incomplete and the version stays.
  Bytes main;
  std::string error;
  ASSERT_TRUE(sim::MakeImage(sim::ImageKind::Main, "01.23", 10000, main, error));
  // Only the first block has taken=8192: it reports 8192 while the printer keeps 4096. The second
  // block reports 4096, so the tool's total reaches 12288, which is at least 10000, and it stops.
  // The printer holds 8192, as the journal line shows.
  EXPECT_EQ(Send(kTargetMain, 0, main, 10000), 2);
  EXPECT_EQ(sim::JournalLines().back(), "LinkEndDownload -> 1 err=0 received=8192/10000");
  EXPECT_EQ(Engine()[1 + 38 + 35], 0x00);
  EXPECT_EQ(Violations(), std::vector<std::string>{});
}

// Each case loads a fresh one-printer bench and runs its calls. It must leave exactly its named
// violation in the journal, or none.
TEST_F(SimTest, RuleBreaksAreRefusedAndJournalled) {
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    void (*calls)(const LinkApi& api);
    const char* violation;  // nullptr: harmless
  } cases[] = {
      {"info on a closed link",
       [](const LinkApi& api) {
         unsigned char record[267];
         std::uint32_t length = 267;
         EXPECT_EQ(api.LinkGetInfo(PINFTAG_ENGID, record, &length), 0);
       },
       "VIOLATION LinkGetInfo: the link is not open"},
      {"open twice",
       [](const LinkApi& api) {
         LinkError err = 0;
         api.LinkOpen(-1, &err);
         EXPECT_EQ(api.LinkOpen(-1, &err), 0);
         EXPECT_EQ(err, 1500);
       },
       "VIOLATION LinkOpen: the link is already open"},
      {"block from a moved buffer start",
       [](const LinkApi& api) {
         LinkError err = 0;
         api.LinkOpen(-1, &err);
         api.LinkSelectPrinter(Serial("SN000001"), &err);
         unsigned char image[100] = {};
         api.LinkBeginDownload(kTargetMain, 0, 100, &err);
         std::uint32_t count = 50;
         api.LinkSendBlock(image, &count, &err);
         count = 50;
         // Moving the start by 50 is refused even though the count stays inside the 100-byte
         // image.
         EXPECT_EQ(api.LinkSendBlock(image + 50, &count, &err), 0);
       },
       "VIOLATION LinkSendBlock: the buffer start is not the one of the first block"},
      {"USB at the wrong address",
       [](const LinkApi& api) {
         LinkError err = 0;
         api.LinkOpen(-1, &err);
         api.LinkSelectPrinter(Serial("SN000001"), &err);
         // The USB target must begin at sim::kUsbAddress; a start of 0 is refused with code 3203.
         EXPECT_EQ(api.LinkBeginDownload(kTargetUsb, 0, 65536, &err), 0);
         EXPECT_EQ(err, 3203);
       },
       "VIOLATION LinkBeginDownload: start address 0 for target 6"},
      {"close and end download with nothing open",
       [](const LinkApi& api) {
         // err starts at 7 so the check shows that LinkEndDownload sets it to 0 even while
         // returning 0.
         LinkError err = 7;
         EXPECT_EQ(api.LinkEndDownload(&err), 0);
         EXPECT_EQ(err, 0);
         EXPECT_EQ(api.LinkClose(), 0);
         EXPECT_EQ(api.LinkClose(), 0);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("printer SN000001\n");
    c.calls(link);
    std::vector<std::string> expected;
    if (c.violation != nullptr) expected.push_back(c.violation);
    EXPECT_EQ(Violations(), expected);
    sim::Reset();
  }
}

// A failed load must name the offending line as bench:N, counting blank lines. It must also leave
// entry points whose LinkOpen fails with 1005.
TEST_F(SimTest, BadBenchLineNamesItselfAndFailsEveryOpen) {
  struct Case {
    const char* bench;
    const char* error;
  } cases[] = {
      {"density 65\n", "bench:1: density before any printer"},
      {"printer SN000001\n\nentry 7 version=01.00\n",
       "bench:3: entry takes an entry number 0 to 6"},
      {"printer SN0000012\n", "bench:1: a serial is 1 to 8 bytes"},
      {"printer SN1\nprinter SN1\\x00\n", "bench:2: a second printer with this serial"},
      {"printer A\nentry 1 version=1.100\n", "bench:2: version is MM.mm in hexadecimal"},
      {"fault LinkSendBlock 0 err=2600\n", "bench:1: the call number is N or N+ with N from 1"},
      {"fault LinkOpen 1 taken=5\n", "bench:1: taken= is for LinkSendBlock"},
      {"delay LinkSend 5\n", "bench:1: delay takes an operation name and 0 to 60000 milliseconds"},
      {"delay LinkSendBlock\n",
       "bench:1: delay takes an operation name and 0 to 60000 milliseconds"},
      {"delay LinkSendBlock 60001\n",
       "bench:1: delay takes an operation name and 0 to 60000 milliseconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bench);
    std::string error;
    EXPECT_FALSE(sim::LoadBench(c.bench, sim::Options{}, error));
    EXPECT_EQ(error, c.error);
    LinkApi bad = BindLinkApi(sim::EntryPoints());
    LinkError err = 0;
    EXPECT_EQ(bad.LinkOpen(-1, &err), 0);
    EXPECT_EQ(err, 1005);
  }
}

TEST_F(SimTest, DelayedOperationTakesItsTimeOnEveryCallAndOthersNone) {
  // Each LinkGetStatus call waits 20 ms, and the check is a lower bound only. LinkClose, which has
  // no delay line, must take under 20 ms.
  Load("delay LinkGetStatus 20\nprinter SN000001\n");
  OpenAndSelect(Serial("SN000001"));
  // Times one call with steady_clock, which changes to the wall clock cannot move.
  auto millisecondsOf = [](auto call) {
    auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  PrinterStatus status = 1;
  for (int call = 0; call < 2; ++call) {
    EXPECT_GE(millisecondsOf([&] { EXPECT_EQ(link.LinkGetStatus(&status), 1); }), 20);
  }
  EXPECT_EQ(status, 0);  // delayed, not changed
  EXPECT_LT(millisecondsOf([&] { link.LinkClose(); }), 20);
}

// One course of calls, written down as a model answers it: each call's result and what it
// wrote back. Values a call leaves alone keep the 7s they were given.
class Answers {
 public:
  // Holds the api by reference, so the LinkApi must outlive the Answers.
  explicit Answers(const LinkApi& api) : api_(api) {}

  void Open(int port = kLinkPort) {
    LinkError err = 7;
    int result = api_.LinkOpen(port, &err);
    Say("LinkOpen", result, " err=" + std::to_string(err));
  }
  void Close() { Say("LinkClose", api_.LinkClose(), ""); }
  void Enumerate() {
    unsigned char list[3 * 8];
    // Presets the room for three serials to 7 so the escaped text shows which bytes the call
    // wrote.
    std::memset(list, 7, sizeof list);
    int result = api_.LinkEnumPrinters(list);
    Say("LinkEnumPrinters", result, " list=" + sim::EscapeText(list, sizeof list));
  }
  void Select(const char* serial) {
    LinkError err = 7;
    int result = api_.LinkSelectPrinter(Serial(serial), &err);
    Say("LinkSelectPrinter", result, " err=" + std::to_string(err));
  }
  void GetInfo(int tag, std::uint32_t length) {
    unsigned char buffer[300];
    std::memset(buffer, 7, sizeof buffer);
    int result = api_.LinkGetInfo(tag, buffer, &length);
    // Only the first 12 bytes of the buffer are recorded, enough to show what was written at its
    // start.
    Say("LinkGetInfo", result,
        " length=" + std::to_string(length) + " data=" + sim::EscapeText(buffer, 12));
  }
  void SetInfo(int tag, std::uint32_t value, std::uint32_t length) {
    LinkError err = 7;
    int result = api_.LinkSetInfo(tag, reinterpret_cast<unsigned char*>(&value), &length, &err);
    Say("LinkSetInfo", result, " err=" + std::to_string(err));
  }
  void Status() {
    PrinterStatus status = 7;
    int result = api_.LinkGetStatus(&status);
    Say("LinkGetStatus", result, " status=" + std::to_string(status));
  }
  void Begin(int target, std::uint32_t address, std::uint32_t size) {
    LinkError err = 7;
    int result = api_.LinkBeginDownload(target, address, size, &err);
    Say("LinkBeginDownload", result, " err=" + std::to_string(err));
  }
  void Send(std::size_t from, std::uint32_t count) {
    LinkError err = 7;
    // The buffer start is image_ + from, so a nonzero from moves the start between blocks, which
    // the download case uses to break the start rule.
    int result = api_.LinkSendBlock(image_ + from, &count, &err);
    Say("LinkSendBlock", result, " count=" + std::to_string(count) + " err=" + std::to_string(err));
  }
  void End() {
    LinkError err = 7;
    int result = api_.LinkEndDownload(&err);
    Say("LinkEndDownload", result, " err=" + std::to_string(err));
  }

  std::vector<std::string> said;

 private:
  void Say(const char* op, int result, const std::string& rest) {
    said.push_back(std::string(op) + " -> " + std::to_string(result) + rest);
  }
  const LinkApi& api_;
  // These are 100 zero bytes, and every Send in the courses keeps from + count within them.
  unsigned char image_[100] = {};
};

// The tests' scripted link and the simulator are two models of one printer. Without a fault or a
// script they answer every call alike: results, codes, counts, statuses, also for calls that
// break a rule.
TEST(LinkModels, AnswerEveryCallAlike) {
  struct Case {
    const char* what;
    void (*course)(Answers& a);
  } cases[] = {
      {"nothing open",
       [](Answers& a) {
         a.Close();
         a.End();
         a.Status();
         a.Enumerate();
         a.Select("SN000001");
         a.GetInfo(PINFTAG_ENGID, 267);
         a.SetInfo(PINFTAG_DENSITY_LAMI, 80, 4);
         a.Begin(kTargetMain, 0, 100);
         a.Send(0, 100);
       }},
      {"open, list, select",
       [](Answers& a) {
         // Open(0) asks for port 0 rather than kLinkPort; the opens that follow show how repeated
         // opens are answered.
         a.Open(0);
         a.Open();
         a.Open();
         a.Enumerate();
         a.Select("SN000009");
         a.GetInfo(PINFTAG_ENGID, 267);
         a.Status();
         a.Select("SN000001");
         a.Close();
         a.Close();
       }},
      {"information and status",
       [](Answers& a) {
         a.Open();
         a.Select("SN000001");
         a.GetInfo(PINFTAG_ENGID, 267);
         a.GetInfo(PINFTAG_ENGID, 266);
         a.GetInfo(PINFTAG_DENSITY_LAMI, 4);
         a.GetInfo(PINFTAG_DENSITY_LAMI, 2);
         a.GetInfo(5, 4);
         a.SetInfo(PINFTAG_DENSITY_LAMI, 80, 4);
         a.GetInfo(PINFTAG_DENSITY_LAMI, 4);
         a.SetInfo(PINFTAG_ENGID, 90, 4);
         a.SetInfo(PINFTAG_DENSITY_LAMI, 90, 2);
         for (int i = 0; i < 3; ++i) a.Status();
         a.Close();
       }},
      {"downloads refused",
       [](Answers& a) {
         a.Open();
         a.Select("SN000001");
         // Each Begin here breaks one condition: an unknown target, USB away from its address,
         // MAIN at the USB address, zero sizes, and one byte over sim::kMaxImageSize.
         a.Begin(9, 0, 100);
         a.Begin(kTargetUsb, 0, 100);
         a.Begin(kTargetMain, sim::kUsbAddress, 100);
         a.Begin(kTargetDsp, 0, 0);
         a.Begin(kTargetUsb, 0, 0);
         a.Begin(kTargetTable, 0, sim::kMaxImageSize + 1);
         a.End();
         a.Close();
       }},
      {"a download",
       [](Answers& a) {
         a.Open();
         a.Select("SN000001");
         a.Begin(kTargetUsb, sim::kUsbAddress, 100);
         a.Begin(kTargetMain, 0, 100);
         a.Select("SN000001");
         a.GetInfo(PINFTAG_ENGID, 267);
         a.Status();
         // Sends 60 bytes, then moves the start by 10, then returns to the first start, all inside
         // the 100-byte download.
         a.Send(0, 60);
         a.Send(10, 40);
         a.Send(0, 60);
         a.End();
         a.End();
         a.Status();
         a.Close();
       }},
      {"closed inside a download",
       [](Answers& a) {
         a.Open();
         a.Select("SN000001");
         a.Begin(kTargetTable, 0, 10);
         // Closing in the middle of a download, then ending and sending on the closed link.
         a.Close();
         a.End();
         a.Send(0, 10);
       }},
  };
  // The fake is given this default printer's serial, engine record and density, plus the bench's
  // status list, so both models start from the same state.
  const sim::SimPrinter printer = sim::DefaultPrinter("SN000001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(sim::LoadBench("printer SN000001\nbusy-after-download 0\nstatus 2205 0\n",
                               sim::Options{}, error))
        << error;
    LinkApi simulated = BindLinkApi(sim::EntryPoints());
    Answers fromSim(simulated);
    c.course(fromSim);
    // Reset comes before the fake runs so the simulator's state does not carry into the next case.
    sim::Reset();

    test::FakeLink fake;
    test::FakePrinter& p = fake.printers.emplace_back();
    p.serial = printer.serial;
    p.engine = printer.engine;
    p.density = printer.density;
    p.statuses = {2205, 0};
    LinkApi scripted = fake.Bind();
    Answers fromFake(scripted);
    c.course(fromFake);

    // The two courses' lines must match one for one, results and written-back values alike.
    EXPECT_EQ(fromFake.said, fromSim.said);
  }
}

TEST(SimImages, RefusesSizesThatCannotHoldTheStampAndBadVersions) {
  struct Case {
    sim::ImageKind kind;
    const char* version;
    std::uint64_t size;
    bool made;
  } cases[] = {
      {sim::ImageKind::Usb, "01.20", 49116, true},   {sim::ImageKind::Usb, "01.20", 49115, false},
      {sim::ImageKind::Dsp, "01.00", 61348, true},   {sim::ImageKind::Dsp, "01.00", 61347, false},
      {sim::ImageKind::Main, "01.23", 30, true},     {sim::ImageKind::Main, "01.23", 29, false},
      {sim::ImageKind::Main, "0G.00", 30, true},     {sim::ImageKind::Main, "1.23", 30, false},
      {sim::ImageKind::Usb, "100.00", 65536, false}, {sim::ImageKind::Table, "10F0.00", 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.size));
    Bytes image;
    std::string error;
    EXPECT_EQ(sim::MakeImage(c.kind, c.version, c.size, image, error), c.made) << error;
    // A refused make must leave the image empty.
    EXPECT_EQ(image.size(), c.made ? c.size : 0u);
  }
  // The same arguments give the same bytes; the stamp is where the tool reads it.
  Bytes a, b;
  std::string error;
  ASSERT_TRUE(sim::MakeImage(sim::ImageKind::Main, "0a.FF", 200, a, error));
  ASSERT_TRUE(sim::MakeImage(sim::ImageKind::Main, "0a.FF", 200, b, error));
  EXPECT_EQ(a, b);
  // Bytes 26 to 29 of a MAIN image hold the version digits without the dot, with letters in the
  // case given.
  EXPECT_EQ(std::string(a.begin() + 26, a.begin() + 30), "0aFF");
}

}  // namespace
}  // namespace vn
