/*
 * Tests SendImage, which pushes one measured image file to a printer over the fake link, for each
 * of five kinds of image. Transfer writes the image to a temporary file, puts one printer on the
 * test host and fills a MeasuredImage. The cases then script the link's replies and the byte
 * counts it reports taken, and check the console text, the exact sequence of link calls and the
 * bytes the printer received. Kinds differ in the begin call, the size each send offers, the USB
 * order that sends the last 64 bytes first, and the wording of their errors.
 */
#include "images/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "test_host.h"

namespace vn {
namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

using test::kSerial;
// The two-byte separator that follows "Error" in every expected console line, compared as raw
// bytes.
const std::string kColon = "\x81\x46";

// One kind of image as the printer and the console see it.
struct Kind {
  const char* name;
  SlotId slot;
  std::string begin;      // the LinkBeginDownload call without its size
  std::uint32_t request;  // bytes offered per call; 0: the whole size
  bool wireOrder;         // last 64 bytes first
  // Console lines for a missing file, a zero size, a file shorter than measured and a failed
  // begin; only the two main kinds name their PCB.
  std::string notFound, memoryFull, unreadable, beginError;
};

// Both main kinds share one begin call and differ only in their messages; USB alone offers 4096
// per send and reorders its bytes.
const Kind kKinds[] = {
    {"main-new", SlotId::kMainNewPcb, "LinkBeginDownload(1,0,", 0, false,
     "Error" + kColon + " MAIN DownLoad file (New PCB) is not found.\n",
     "Error" + kColon + " MAIN Memory Full Error (New PCB)\n",
     "Error" + kColon + " MAIN DownLoad file (New PCB) could not be read.\n",
     "Error (New PCB)" + kColon + " Flash download mode error(3201)\n"},
    {"main-old", SlotId::kMainOldPcb, "LinkBeginDownload(1,0,", 0, false,
     "Error" + kColon + " MAIN DownLoad file (Old PCB) is not found.\n",
     "Error" + kColon + " MAIN Memory Full Error (Old PCB)\n",
     "Error" + kColon + " MAIN DownLoad file (Old PCB) could not be read.\n",
     "Error (Old PCB)" + kColon + " Flash download mode error(3201)\n"},
    {"dsp", SlotId::kDsp, "LinkBeginDownload(0,0,", 0, false,
     "Error" + kColon + " DSP DownLoad file is not found.\n",
     "Error" + kColon + " DSP Memory Full Error\n",
     "Error" + kColon + " DSP DownLoad file could not be read.\n",
     "Error" + kColon + " Flash download mode error(3201)\n"},
    {"table", SlotId::kTable, "LinkBeginDownload(2,0,", 0, false,
     "Error" + kColon + " TABLE DownLoad file is not found.\n",
     "Error" + kColon + " TABLE Memory Full Error\n",
     "Error" + kColon + " TABLE DownLoad file could not be read.\n",
     "Error" + kColon + " Flash download mode error(3201)\n"},
    {"usb", SlotId::kUsb, "LinkBeginDownload(6,16384,", 4096, true,
     "Error" + kColon + " USB DownLoad file is not found.\n",
     "Error" + kColon + " USB Memory Full Error 1.\n",
     "Error" + kColon + " USB DownLoad file could not be read.\n",
     "Error" + kColon + " Flash download mode error(3201)\n"},
};

// An unknown name throws, so a mistyped kind fails the test instead of running with another slot.
const Kind& KindNamed(const std::string& name) {
  for (const Kind& k : kKinds) {
    if (name == k.name) return k;
  }
  throw std::logic_error("no kind " + name);
}

Bytes Counting(std::size_t length) {
  Bytes bytes(length);
  // i*7+3 wraps at 256, giving 3, 10, 17, ..., so a reordered or dropped block shows in the
  // compared buffers.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return bytes;
}

// The bytes the printer should receive for `file`.
Bytes OnWire(const Kind& kind, const Bytes& file) {
  // Only USB reorders, and it needs at least 64 bytes; shorter USB files are refused before any
  // link call, as RefusedBeforeAnyLinkCall checks.
  if (!kind.wireOrder) return file;
  Bytes wire(file.end() - 64, file.end());
  wire.insert(wire.end(), file.begin(), file.end() - 64);
  return wire;
}

std::string SentLine(unsigned long sent) {
  char line[64];
  // A twelve-wide unsigned count ending in a carriage return, so each progress line overwrites the
  // last; expected output joins one per send.
  std::snprintf(line, sizeof line, "Sent %12lu byte(s) \r", sent);
  return line;
}

// A printer on the fake link, and the kind's image at a temporary file (removed again at the
// end). `size` is what the driver measured; it may differ from the file.
class Transfer {
 public:
  // The file name joins the running test's name and the kind, so no two tests or kinds share a
  // file; any stale file is removed first.
  Transfer(const Kind& kind, const Bytes* file, std::uint32_t size) : kind_(kind) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path_ = ::testing::TempDir() + "vn818_transfer_" + test + "_" + kind.name + ".bin";
    std::remove(path_.c_str());
    // A null file leaves no file at all, which is how the "missing" rows are made.
    if (file != nullptr) {
      std::FILE* f = std::fopen(path_.c_str(), "wb");
      if (f == nullptr) {
        ADD_FAILURE() << "cannot create " << path_;
      } else {
        if (!file->empty()) std::fwrite(file->data(), 1, file->size(), f);
        std::fclose(f);
      }
    }
    t.link.printers.push_back(test::Printer());
    image.slot = kind.slot;
    image.path = path_;
    // The size is taken as given and not from the file, so rows can measure 100 for a 60-byte file
    // or 0 for a full one.
    image.size = size;
    image.stamp.configured = true;
  }
  ~Transfer() { std::remove(path_.c_str()); }

  TransferResult Send(DownloadEvents& events) {
    return SendImage(t.host, test::DownloadTo(kSerial, image), events);
  }
  // 1 when the printer took the whole image, 0 on any failure.
  int Send() {
    DownloadEvents none;
    return Send(none).ok() ? 1 : 0;
  }
  std::string BeginCall(std::uint32_t size) const {
    return kind_.begin + std::to_string(size) + ")";
  }
  std::string SendCall(std::uint32_t size) const {
    // A request of 0 means the whole size is offered in one call.
    return "LinkSendBlock(" + std::to_string(kind_.request ? kind_.request : size) + ")";
  }

  test::TestHost t;
  MeasuredImage image;

 private:
  const Kind& kind_;
  std::string path_;
};

TEST(SendImage, WholeImageInFileOrderOrUsbWithItsTailFirst) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Bytes file = Counting(1000);
    Transfer x(kind, &file, 1000);
    EXPECT_EQ(x.Send(), 1);
    EXPECT_EQ(x.t.out, SentLine(1000));  // the printer reports what it took, not the offer
    // Every kind needs one send for 1000 bytes, USB too, whose offer of 4096 is larger than the
    // file.
    EXPECT_EQ(x.t.link.calls, (Strings{"LinkOpen", "LinkSelectPrinter(SN000001)", x.BeginCall(1000),
                                       x.SendCall(1000), "LinkEndDownload", "LinkClose"}));
    EXPECT_EQ(x.t.link.downloads, std::vector<Bytes>{OnWire(kind, file)});
    EXPECT_TRUE(x.t.link.violations.empty());
  }
}

TEST(SendImage, UsbImageGoesOutWithItsLast64BytesFirst) {
  Bytes file(100);
  for (int i = 0; i < 100; ++i) file[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
  Transfer x(KindNamed("usb"), &file, 100);
  EXPECT_EQ(x.Send(), 1);
  Bytes expected;
  // 100 minus 64 is 36, so bytes 36 to 99 lead and 0 to 35 follow.
  for (int i = 36; i < 100; ++i) expected.push_back(static_cast<unsigned char>(i));
  for (int i = 0; i < 36; ++i) expected.push_back(static_cast<unsigned char>(i));
  ASSERT_EQ(x.t.link.downloads.size(), 1u);
  EXPECT_EQ(x.t.link.downloads[0], expected);
}

TEST(SendImage, UsbRequestsOf4096UntilTheCountsReachTheSize) {
  struct Case {
    const char* what;
    // In "huge", 4096 plus 0xFFFFF000 is exactly 2^32, which would wrap to 0 in 32 bits; the
    // expected line shows 4294967295, so the total stops at the largest 32-bit value and the loop
    // still ends.
    std::vector<std::uint32_t> counts;
    std::vector<unsigned long> shown;
  } cases[] = {
      {"exact", {4096, 4096, 1808}, {4096, 8192, 10000}},
      {"over", {4096, 4096, 4096}, {4096, 8192, 12288}},
      // Shown without sign; the total cannot wrap back below the size and keep the loop going.
      {"huge", {4096, 0xFFFFF000u}, {4096, 4294967295ul}},
      {"past sign bit", {0x80000000u}, {2147483648ul}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Counting(10000);
    Transfer x(KindNamed("usb"), &file, 10000);
    // Each scripted count is what one LinkSendBlock reports taken; sends go on until the running
    // total reaches 10000.
    x.t.link.sendCounts.assign(c.counts.begin(), c.counts.end());
    EXPECT_EQ(x.Send(), 1);
    std::string out;
    for (unsigned long sent : c.shown) out += SentLine(sent);
    EXPECT_EQ(x.t.out, out);
    Strings calls{"LinkOpen", "LinkSelectPrinter(SN000001)", "LinkBeginDownload(6,16384,10000)"};
    calls.insert(calls.end(), c.counts.size(), "LinkSendBlock(4096)");
    calls.insert(calls.end(), {"LinkEndDownload", "LinkClose"});
    EXPECT_EQ(x.t.link.calls, calls);
    // Every scripted count was used, so no send was made after the size was reached.
    EXPECT_TRUE(x.t.link.sendCounts.empty());
  }
  // The received bytes are checked once, on the exact split of 4096, 4096 and 1808.
  Bytes file = Counting(10000);
  Transfer x(KindNamed("usb"), &file, 10000);
  x.t.link.sendCounts = {4096, 4096, 1808};
  x.Send();
  ASSERT_EQ(x.t.link.downloads.size(), 1u);
  EXPECT_EQ(x.t.link.downloads[0], OnWire(KindNamed("usb"), file));
}

TEST(SendImage, RefusedBeforeAnyLinkCall) {
  Bytes shrunk = Counting(60);  // measured at 100
  Bytes full = Counting(100);
  Bytes empty;
  Bytes tiny = Counting(63);
  struct Case {
    // A size of 0 is reported as memory full even when the file holds bytes, and a file shorter
    // than measured as unreadable.
    const char* what;
    const Bytes* file;  // null: no such file
    std::uint32_t size;
    // Points at the Kind member that holds the expected text, so one row serves all five kinds.
    std::string Kind::*text;  // for every kind
    const char* onlyKind;     // with `usbText` for a USB-only case
    std::string usbText;
  } cases[] = {
      {"missing", nullptr, 100, &Kind::notFound, nullptr, ""},
      {"size 0", &empty, 0, &Kind::memoryFull, nullptr, ""},
      {"size 0 of a full file", &full, 0, &Kind::memoryFull, nullptr, ""},
      {"shrunk since measured", &shrunk, 100, &Kind::unreadable, nullptr, ""},
      {"usb too short", &tiny, 63, nullptr, "usb",
       "Error" + kColon + " USB DownLoad file is too short.\n"},
      {"usb of one byte", &tiny, 1, nullptr, "usb",
       "Error" + kColon + " USB DownLoad file is too short.\n"},
  };
  for (const Case& c : cases) {
    for (const Kind& kind : kKinds) {
      // USB-only rows skip the other kinds.
      if (c.onlyKind != nullptr && c.onlyKind != std::string(kind.name)) continue;
      SCOPED_TRACE(std::string(c.what) + " / " + kind.name);
      Transfer x(kind, c.file, c.size);
      EXPECT_EQ(x.Send(), 0);
      // Rows with a member pointer take the kind's own text; the USB-only rows take usbText.
      EXPECT_EQ(x.t.out, c.text != nullptr ? kind.*c.text : c.usbText);
      // Each refusal comes before LinkOpen, so the link log stays empty.
      EXPECT_TRUE(x.t.link.calls.empty());
    }
  }
}

TEST(SendImage, EveryLinkFailureEndsTheDownloadAndClosesTheLink) {
  for (const Kind& kind : kKinds) {
    const std::string open = "LinkOpen";
    const std::string select = "LinkSelectPrinter(SN000001)";
    Bytes file = Counting(100);
    const std::string begin = kind.begin + "100)";
    const std::string send =
        "LinkSendBlock(" + std::to_string(kind.request ? kind.request : 100) + ")";
    struct Case {
      const char* op;
      // The second value is the error code that the expected message shows in brackets.
      test::Reply reply;
      std::string out;
      Strings calls;  // before the ending
    } cases[] = {
        {"LinkOpen", {0, 1004}, "Error" + kColon + " Cannot open the USB port(1004)\n", {open}},
        {"LinkSelectPrinter",
         {1, 1500},  // its result is not looked at, only the error
         "Error" + kColon + " Printer is used by another process(1500)\n",
         {open, select}},
        {"LinkBeginDownload", {0, 3201}, kind.beginError, {open, select, begin}},
        {"LinkSendBlock",
         {0, 2600},
         "Error" + kColon + " USB communication error(2600)\n",
         {open, select, begin, send}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " / " + c.op);
      Transfer x(kind, &file, 100);
      // Only the named call is scripted to fail; the other calls keep the fake's default answers.
      x.t.link.script[c.op] = {c.reply};
      EXPECT_EQ(x.Send(), 0);
      EXPECT_EQ(x.t.out, c.out);
      Strings calls = c.calls;
      // LinkEndDownload and LinkClose follow every failure, even a failed LinkOpen, and nothing
      // else follows the failing call.
      calls.insert(calls.end(), {"LinkEndDownload", "LinkClose"});
      EXPECT_EQ(x.t.link.calls, calls);
      EXPECT_TRUE(x.t.link.violations.empty());
    }
  }
}

TEST(SendImage, SendFailingAfterProgressEndsWithoutRetry) {
  Bytes file = Counting(10000);
  Transfer x(KindNamed("usb"), &file, 10000);
  // The first send reports 4096 taken and the second fails with 2600, so the console shows one
  // progress line, then the error, and no third send is made.
  x.t.link.sendCounts = {4096};
  x.t.link.script["LinkSendBlock"] = {{1, 0}, {0, 2600}};
  EXPECT_EQ(x.Send(), 0);
  EXPECT_EQ(x.t.out, SentLine(4096) + "Error" + kColon + " USB communication error(2600)\n");
  EXPECT_EQ(x.t.link.CountCalls("LinkSendBlock"), 2);
  EXPECT_EQ(x.t.link.calls.back(), "LinkClose");
}

TEST(SendImage, PrinterThatTakesNothingStopsTheTransfer) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> counts;
    int calls;
    int result;
  } cases[] = {
      {"for ever", std::vector<std::uint32_t>(1500, 0), 1000, 0},
      // Only zeros in a row count: the run starts again when something is taken.
      {"with pauses", {}, 2000, 1},
  };
  // 999 zeros, 50, 999 zeros and 50 add up to the size of 100 in 2000 sends; a run of 999 zeros
  // stays under the limit that the first row's zeros reach at the 1000th send.
  cases[1].counts.assign(999, 0);
  cases[1].counts.push_back(50);
  cases[1].counts.insert(cases[1].counts.end(), 999, 0);
  cases[1].counts.push_back(50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Counting(100);
    Transfer x(KindNamed("dsp"), &file, 100);
    x.t.link.sendCounts.assign(c.counts.begin(), c.counts.end());
    EXPECT_EQ(x.Send(), c.result);
    std::string out;
    unsigned long sent = 0;
    for (int i = 0; i < c.calls; ++i) {
      // One progress line per send with the running total, zero counts included.
      out += SentLine(sent += c.counts[static_cast<std::size_t>(i)]);
    }
    if (c.result == 0) out += "Error" + kColon + " The printer stopped taking data.\n";
    EXPECT_EQ(x.t.out, out);
    EXPECT_EQ(x.t.link.CountCalls("LinkSendBlock"), c.calls);
    const Strings& calls = x.t.link.calls;
    // The last two calls are compared, guarded for a log shorter than two, so the ending shows on
    // both the success and the stall.
    EXPECT_EQ(Strings(calls.end() - std::min<std::ptrdiff_t>(2, std::ssize(calls)), calls.end()),
              (Strings{"LinkEndDownload", "LinkClose"}));
  }
}

// Told into the link's call log, so that the order against the link calls shows.
class LoggedDownloadEvents : public DownloadEvents {
 public:
  explicit LoggedDownloadEvents(Strings& log) : log_(log) {}
  // Left empty, the announcement is accepted; once set, its value is what DownloadRefused returns.
  std::optional<ShownError> refusal;  // what DownloadRefused answers
  void DownloadAnnounced(const DownloadInfo& download) override {
    log_.push_back("announced " + std::string(SlotName(download.image->slot)) + " " +
                   std::to_string(download.image->size));
  }
  std::optional<ShownError> DownloadRefused() override { return refusal; }
  // On success the failure's code is 0 and its text empty, which gives lines like "finished DSP ok
  // 100 0 ".
  void DownloadFinished(const DownloadInfo& download, const TransferResult& result) override {
    log_.push_back("finished " + std::string(SlotName(download.image->slot)) + " " +
                   (result.ok() ? "ok" : "failed") + " " + std::to_string(result.sent) + " " +
                   std::to_string(result.failure().code) + " " + result.failure().text);
  }

 private:
  Strings& log_;
};

// A download is announced once the image is read and the printer selected, right before the
// begin; its end is told after the link is closed, with what the console showed. A transfer
// that never reaches the begin announces nothing; one whose announcement is refused (a record
// that could not keep it) is never begun.
TEST(SendImage, AnnouncesBeforeTheBeginAndTellsTheEnd) {
  const std::string open = "LinkOpen";
  const std::string select = "LinkSelectPrinter(SN000001)";
  const std::string ending[] = {"LinkEndDownload", "LinkClose"};
  // A failing LinkSelectPrinter gives neither an announced nor a finished line, as its row shows.
  struct Case {
    const char* what;
    const char* kind;
    std::string op;  // fails with `reply` when given
    test::Reply reply;
    Strings calls;
    bool ok;
    bool refused = false;
  } cases[] = {
      {"dsp taken whole",
       "dsp",
       "",
       {},
       {open, select, "announced DSP 100", "LinkBeginDownload(0,0,100)", "LinkSendBlock(100)",
        ending[0], ending[1], "finished DSP ok 100 0 "},
       true},
      {"usb send fails",
       "usb",
       "LinkSendBlock",
       {0, 2600},
       {open, select, "announced USB 100", "LinkBeginDownload(6,16384,100)", "LinkSendBlock(4096)",
        ending[0], ending[1],
        "finished USB failed 0 2600 Error" + kColon + " USB communication error(2600)"},
       false},
      {"old-PCB main begin fails",
       "main-old",
       "LinkBeginDownload",
       {0, 3201},
       {open, select, "announced MAIN_OLDPCB 100", "LinkBeginDownload(1,0,100)", ending[0],
        ending[1],
        "finished MAIN_OLDPCB failed 0 3201 Error (Old PCB)" + kColon +
            " Flash download mode error(3201)"},
       false},
      {"select fails",
       "table",
       "LinkSelectPrinter",
       {0, 1008},
       {open, select, ending[0], ending[1]},
       false},
      {"the announcement refused",
       "dsp",
       "",
       {},
       {open, select, "announced DSP 100", ending[0], ending[1],
        "finished DSP failed 0 0 no record"},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = Counting(100);
    Transfer x(KindNamed(c.kind), &file, 100);
    // An empty op leaves every call at the fake's default answers.
    if (!c.op.empty()) x.t.link.script[c.op] = {c.reply};
    // The events write into the link's own call log, so their place among the link calls is
    // compared directly.
    LoggedDownloadEvents events(x.t.link.calls);
    // A refused announcement skips the begin but still ends the download and closes the link, and
    // the refusal becomes the reported failure with 0 sent.
    if (c.refused) events.refusal = ShownError{0, "no record"};
    const TransferResult result = x.Send(events);
    EXPECT_EQ(result.ok(), c.ok);
    EXPECT_EQ(x.t.link.calls, c.calls);
  }
}

TEST(ImageBuffer, ZeroFilledAndNoneForZeroBytes) {
  // A size of 0 gives no buffer at all; a 4096-byte buffer comes back with every byte 0 and is
  // given back through FreeImageBuffer.
  EXPECT_EQ(AllocImageBuffer(0), nullptr);
  auto* block = static_cast<unsigned char*>(AllocImageBuffer(4096));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::count(block, block + 4096, 0), 4096);
  FreeImageBuffer(block);
}

}  // namespace
}  // namespace vn
