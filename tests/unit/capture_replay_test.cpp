/*
 * Tests the capture and replay path of the simulated link library. A recording table wraps another
 * set of entry points and writes one JSON line per call after a header line. The same fixed
 * session is then made against a replay of that text, and every result, code, count, status and
 * buffer is compared. Other cases cover a call that differs from the recording, waits that poll
 * more or less often than recorded, broken capture files, files holding several runs, and turning
 * a capture back into bench text. Each fixture test resets the simulator on teardown.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench.h"
#include "bench_from_capture.h"
#include "capture_file.h"
#include "replay.h"
#include "sim.h"

namespace vn {
namespace {

using capture::Json;
using capture::LinkCall;

// Every capture here begins with this line, which names the format and version 1; the loader
// refuses any other version.
constexpr char kHeader[] =
    R"({"format":"vn818-capture","version":1,"date":"2024-01-01T00:00:00Z","program":"t"})";
// A string literal, so the array holds nine bytes with the trailing zero; only the first eight are
// used as the serial.
const unsigned char kSerial[] = "SN000001";

// Everything one call gives back, to compare a replayed call with the recorded one.
struct Reply {
  int result = 0;
  LinkError err = 0;
  std::uint32_t length = 0;
  std::uint32_t count = 0;
  PrinterStatus status = 0;
  // Holds a buffer the call wrote (the list, the engine record or the density), so bytes the
  // library left untouched are compared as well.
  std::vector<unsigned char> bytes;
  // Defaulted equality compares every field, so a replayed call matches only when all of its
  // outputs match.
  bool operator==(const Reply&) const = default;
};

// The tool's calls of a short upgrade, made through `link`: list, select, both information
// reads, a density write, a download in blocks, the status, and the closing calls.
std::vector<Reply> Session(const LinkEntryPoints& link) {
  // The calls are made in a fixed order, so replies[i] from a recording and from a replay stand
  // for the same call. The listing session is closed and a second one opened before the printer is
  // selected.
  std::vector<Reply> replies;
  // The returned reference is valid only until the next add, since push_back may move the vector.
  // Each reply's outputs are therefore stored before the next call is made.
  auto add = [&replies](int result) -> Reply& {
    replies.push_back({});
    replies.back().result = result;
    return replies.back();
  };
  Reply scratch;
  // The code goes into scratch because the Reply that keeps it is created only after the call has
  // returned.
  add(link.LinkOpen(-1, &scratch.err)).err = scratch.err;
  std::vector<unsigned char> list(8 * sim::kMaxListEntries, 0);
  add(link.LinkEnumPrinters(list.data())).bytes = list;
  add(link.LinkClose());
  LinkError err = 0;
  add(link.LinkOpen(-1, &err)).err = err;
  add(link.LinkSelectPrinter(kSerial, &err)).err = err;
  // Filled with 0xEE so that any bytes the library leaves unwritten show up when recorded and
  // replayed buffers are compared.
  std::vector<unsigned char> engine(267, 0xEE);
  std::uint32_t length = 267;
  Reply& info = add(link.LinkGetInfo(PINFTAG_ENGID, engine.data(), &length));
  info.length = length;
  info.bytes = engine;
  unsigned char density[4] = {};
  length = 4;
  Reply& read = add(link.LinkGetInfo(PINFTAG_DENSITY_LAMI, density, &length));
  read.bytes.assign(density, density + 4);
  // Writes density 70, in the low byte, over the bench's 65.
  unsigned char target[4] = {70, 0, 0, 0};
  length = 4;
  Reply& write = add(link.LinkSetInfo(PINFTAG_DENSITY_LAMI, target, &length, &err));
  write.err = err;
  write.length = length;
  std::vector<unsigned char> image(10000, 0x5A);
  add(link.LinkBeginDownload(kTargetDsp, 0, 10000, &err)).err = err;
  std::uint32_t sent = 0;
  // Each block hands the library the image start with count 10000, and the library reports how
  // much it took. With the bench's take of 4096 this gives three blocks: 4096, 4096 and 1808. The
  // loop stops on a failed or empty block, so an injected fault cannot keep it spinning.
  while (sent < 10000) {
    std::uint32_t count = 10000;
    Reply& block = add(link.LinkSendBlock(image.data(), &count, &err));
    block.count = count;
    block.err = err;
    if (block.result == 0 || count == 0) break;
    sent += count;
  }
  add(link.LinkEndDownload(&err)).err = err;
  PrinterStatus status = 0;
  // Three status reads after the download pick up the bench's busy and status readings.
  for (int i = 0; i < 3; ++i) add(link.LinkGetStatus(&status)).status = status;
  add(link.LinkClose());
  return replies;
}

// A link library that records every call as the capture library records it, in front of
// another set of entry points.
namespace recording {
// These are globals because the entry points are plain functions with no state of their own;
// Record sets both before each session.
LinkEntryPoints real;
std::function<void(const LinkCall&, const Json&, int)> write;
// Each operation takes its inputs before calling the real library, so in-out arguments such as
// counts and lengths are logged as passed in. The outputs are then logged with the result.
#define VN_TEST_RECORD(name, ordinal, params, args) \
  int VN_LINKCALL name params {                     \
    LinkCall call = VN_CAPTURE_CALL(name, args);    \
    Json in = capture::Inputs(call);                \
    int result = real.name args;                    \
    write(call, in, result);                        \
    return result;                                  \
  }
VN_LINK_OPERATIONS(VN_TEST_RECORD)
#undef VN_TEST_RECORD
}  // namespace recording

// The session made through `real` with every call recorded: the capture's text.
std::string Record(const LinkEntryPoints& library, std::vector<Reply>& replies) {
  std::string text = std::string(kHeader) + "\n";
  // Numbers the calls from 1 for each line's "n" field.
  std::size_t n = 0;
  recording::real = library;
  recording::write = [&text, &n](const LinkCall& call, const Json& in, int result) {
    Json line = {{"n", ++n},
                 {"op", capture::OpName(call.op)},
                 {"in", in},
                 {"out", capture::Outputs(call, in, result)}};
    text += capture::LineText(line) + "\n";
  };
  LinkEntryPoints link;
#define VN_TEST_ENTRY(name, ordinal, params, args) link.name = &recording::name;
  VN_LINK_OPERATIONS(VN_TEST_ENTRY)
#undef VN_TEST_ENTRY
  replies = Session(link);
  // The writer refers to the local `text` and `n`; clearing it after the session stops any later
  // recorded call from writing into them.
  recording::write = nullptr;
  return text;
}

class ReplayTest : public ::testing::Test {
 protected:
  // Every test leaves the simulator reset, so a loaded bench or replay does not carry over into
  // the next test.
  void TearDown() override { sim::Reset(); }

  // Records the session against a bench, then resets so the replay loaded next starts without that
  // bench.
  std::string Capture(const std::string& bench, std::vector<Reply>& replies) {
    std::string error;
    EXPECT_TRUE(sim::LoadBench(bench, {}, error)) << error;
    std::string text = Record(sim::EntryPoints(), replies);
    sim::Reset();
    return text;
  }

  void Replay(const std::string& text) {
    sim::Options options;
    // The journal is kept so tests can read its SIM, VIOLATION and WAIT lines.
    options.keepJournal = true;
    std::string error;
    ASSERT_TRUE(sim::LoadReplay(text, options, error)) << error;
  }

  std::vector<std::string> Violations() const {
    std::vector<std::string> lines;
    for (const std::string& line : sim::JournalLines()) {
      if (line.rfind("VIOLATION", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

// The bench the recorded sessions run on; its take of 4096 splits the session's 10000-byte
// download into three blocks.
constexpr char kBench[] =
    "printer SN000001\n"
    "density 65\n"
    "take 4096\n"
    "status 2100 7 0\n"
    "busy-after-download 1\n";

TEST_F(ReplayTest, AnswersEveryCallAsRecordedWithItsBuffersCountsAndStatuses) {
  std::vector<Reply> recorded;
  std::string text = Capture(kBench, recorded);
  Replay(text);
  std::vector<Reply> replayed = Session(sim::LibraryEntryPoints());
  ASSERT_EQ(replayed.size(), recorded.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_TRUE(replayed[i] == recorded[i]) << "call " << i + 1;
  }
  EXPECT_TRUE(Violations().empty());
  // The journal opens with one line naming the replay and the number of calls it holds.
  EXPECT_EQ(sim::JournalLines().front(),
            "SIM replay capture calls=" + std::to_string(recorded.size()));
}

TEST_F(ReplayTest, FaultsOfTheRecordedRunComeBack) {
  std::vector<Reply> recorded;
  // The bench's faults make the recorded calls fail, and the replay must return those failures
  // from the capture alone.
  std::string text = Capture(
      std::string(kBench) + "fault LinkSendBlock 2 err=2600\nfault LinkSetInfo 1 err=1006\n",
      recorded);
  Replay(text);
  std::vector<Reply> replayed = Session(sim::LibraryEntryPoints());
  ASSERT_EQ(replayed.size(), recorded.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_TRUE(replayed[i] == recorded[i]) << "call " << i + 1;
  }
}

// A bus with more printers than a short list would hold: the replayed enumeration gives every
// serial, so the tool selects the same printers as at the site.
TEST_F(ReplayTest, ListsEveryPrinterOfALargeBus) {
  std::string bench;
  // With 200 printers, the list buffer of 8 * kMaxListEntries bytes in Session must reach the
  // 200th serial, which starts at byte 1592.
  for (int i = 1; i <= 200; ++i) bench += "printer P" + std::to_string(i) + "\n";
  std::vector<Reply> recorded;
  std::string text = Capture(bench, recorded);
  Replay(text);
  std::vector<Reply> replayed = Session(sim::LibraryEntryPoints());
  ASSERT_GE(replayed.size(), 2u);
  EXPECT_EQ(recorded[1].result, 200);
  EXPECT_EQ(std::memcmp(recorded[1].bytes.data() + 8 * 199, "P200", 4), 0);
  EXPECT_TRUE(replayed[1] == recorded[1]);
}

// The order of the fields of a recorded call does not matter, only their values.
TEST_F(ReplayTest, FieldOrderOfARecordedCallDoesNotMatter) {
  // The "in" object gives size, address and target out of the order the call takes them; the call
  // must still match.
  Replay(std::string(kHeader) + "\n" +
         R"({"op":"LinkBeginDownload","in":{"size":9,"address":0,"target":1},)"
         R"("out":{"result":1,"err":0}})"
         "\n");
  // err starts at 7, so the check shows the replay wrote 0.
  LinkError err = 7;
  EXPECT_EQ(sim::LibraryEntryPoints().LinkBeginDownload(1, 0, 9, &err), 1);
  EXPECT_EQ(err, 0);
}

struct Divergence {
  const char* name;
  std::function<int(const LinkEntryPoints&, LinkError*)> call;
  const char* line;
  // False for operations that take no LinkError. The test then expects err to stay 0, because the
  // row's lambda ignores it.
  bool hasError = true;  // the operation writes a LinkError
};

class DivergenceTest : public ReplayTest, public ::testing::WithParamInterface<Divergence> {};

// Recorded: LinkOpen, LinkSelectPrinter SN000001, LinkGetInfo tag 3 of 267 bytes,
// LinkBeginDownload to MAIN of 20000 bytes, LinkSendBlock of 20000 bytes.
constexpr char kRecorded[] =
    R"({"n":1,"op":"LinkOpen","in":{"port":-1},"out":{"result":1,"err":0}})"
    "\n"
    R"({"n":2,"op":"LinkSelectPrinter","in":{"serial":"534e303030303031"},"out":{"result":1,"err":0}})"
    "\n"
    R"({"n":3,"op":"LinkGetInfo","in":{"tag":3,"length":267},"out":{"result":1,"length":267}})"
    "\n"
    R"({"n":4,"op":"LinkBeginDownload","in":{"target":1,"address":0,"size":20000},"out":{"result":1,"err":0}})"
    "\n"
    R"({"n":5,"op":"LinkSendBlock","in":{"count":20000},"out":{"result":1,"count":20000,"err":0}})"
    "\n";

// Makes the recorded calls before the one that differs, then that one.
int Upto(const LinkEntryPoints& link, int calls) {
  // `calls` is how many of kRecorded's calls to make first, in order and with their recorded
  // arguments, so the next call is the one that differs.
  LinkError err = 0;
  std::uint32_t length = 267;
  unsigned char engine[267] = {};
  std::uint32_t count = 20000;
  unsigned char image[20000] = {};
  if (calls > 0) link.LinkOpen(-1, &err);
  if (calls > 1) link.LinkSelectPrinter(kSerial, &err);
  if (calls > 2) link.LinkGetInfo(3, engine, &length);
  if (calls > 3) link.LinkBeginDownload(1, 0, 20000, &err);
  if (calls > 4) link.LinkSendBlock(image, &count, &err);
  return calls;
}

TEST_P(DivergenceTest, FailsTheCallWithOneViolationThatNamesItsIndexAndBothCalls) {
  Replay(std::string(kHeader) + "\n" + kRecorded);
  LinkEntryPoints link = sim::LibraryEntryPoints();
  LinkError err = 0;
  // The differing call fails with result 0 and, where it has one, the diverged code.
  EXPECT_EQ(GetParam().call(link, &err), 0);
  EXPECT_EQ(err, GetParam().hasError ? sim::kErrDiverged : 0);
  // Every later call fails too, without another violation.
  LinkError later = 0;
  // Once diverged, the replay stays failed: later calls get kErrDiverged, and the violation list
  // keeps its single line.
  EXPECT_EQ(link.LinkOpen(-1, &later), 0);
  EXPECT_EQ(later, sim::kErrDiverged);
  EXPECT_EQ(Violations(), std::vector<std::string>{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DivergenceTest,
    ::testing::Values(
        Divergence{"AnotherOperation",
                   [](const LinkEntryPoints& link, LinkError*) { return link.LinkClose(); },
                   R"(VIOLATION call 1: recorded LinkOpen {"port":-1}, made LinkClose {})", false},
        Divergence{"AnotherSerial",
                   [](const LinkEntryPoints& link, LinkError* err) {
                     Upto(link, 1);
                     return link.LinkSelectPrinter(
                         reinterpret_cast<const unsigned char*>("SN000002"), err);
                   },
                   R"(VIOLATION call 2: recorded LinkSelectPrinter {"serial":"534e303030303031"}, )"
                   R"(made LinkSelectPrinter {"serial":"534e303030303032"})"},
        Divergence{"AnotherTag",
                   [](const LinkEntryPoints& link, LinkError*) {
                     Upto(link, 2);
                     unsigned char buffer[4] = {};
                     std::uint32_t length = 4;
                     return link.LinkGetInfo(74, buffer, &length);
                   },
                   R"(VIOLATION call 3: recorded LinkGetInfo {"tag":3,"length":267}, )"
                   R"(made LinkGetInfo {"tag":74,"length":4})",
                   false},
        // A status read is given only inside a wait: here none was recorded.
        Divergence{"StatusPollWhereNoneWasRecorded",
                   [](const LinkEntryPoints& link, LinkError*) {
                     Upto(link, 2);
                     PrinterStatus status = 0;
                     return link.LinkGetStatus(&status);
                   },
                   R"(VIOLATION call 3: recorded LinkGetInfo {"tag":3,"length":267}, )"
                   R"(made LinkGetStatus {})",
                   false},
        Divergence{
            "AnotherSize",
            [](const LinkEntryPoints& link, LinkError* err) {
              Upto(link, 3);
              return link.LinkBeginDownload(1, 0, 20001, err);
            },
            R"(VIOLATION call 4: recorded LinkBeginDownload {"target":1,"address":0,"size":20000}, )"
            R"(made LinkBeginDownload {"target":1,"address":0,"size":20001})"},
        Divergence{
            "AnotherTargetAndAddress",
            [](const LinkEntryPoints& link, LinkError* err) {
              Upto(link, 3);
              // 0x4000 appears in the violation as 16384, since the inputs are printed as JSON
              // numbers.
              return link.LinkBeginDownload(6, 0x4000, 20000, err);
            },
            R"(VIOLATION call 4: recorded LinkBeginDownload {"target":1,"address":0,"size":20000}, )"
            R"(made LinkBeginDownload {"target":6,"address":16384,"size":20000})"},
        Divergence{"AnotherCount",
                   [](const LinkEntryPoints& link, LinkError* err) {
                     Upto(link, 4);
                     unsigned char image[4096] = {};
                     std::uint32_t count = 4096;
                     return link.LinkSendBlock(image, &count, err);
                   },
                   R"(VIOLATION call 5: recorded LinkSendBlock {"count":20000}, )"
                   R"(made LinkSendBlock {"count":4096})"},
        Divergence{
            "PastTheEnd",
            [](const LinkEntryPoints& link, LinkError* err) {
              // All five recorded calls are used up, so a sixth call is past the end.
              Upto(link, 5);
              return link.LinkEndDownload(err);
            },
            R"(VIOLATION call 6: past the end of the capture (5 calls), made LinkEndDownload {})"}),
    [](const ::testing::TestParamInfo<Divergence>& row) { return row.param.name; });

// Recorded: a readiness wait that polled three times, the printer busy to the end, inside its
// session.
const std::string kRecordedWait =
    std::string(kHeader) + "\n" +
    R"({"op":"LinkOpen","in":{"port":-1},"out":{"result":1,"err":0}})"
    "\n"
    R"({"op":"LinkSelectPrinter","in":{"serial":"534e303030303031"},"out":{"result":1,"err":0}})"
    "\n"
    R"({"op":"LinkGetStatus","in":{},"out":{"result":1,"status":2100}})"
    "\n"
    R"({"op":"LinkGetStatus","in":{},"out":{"result":1,"status":2100}})"
    "\n"
    R"({"op":"LinkGetStatus","in":{},"out":{"result":1,"status":2101}})"
    "\n"
    R"({"op":"LinkClose","in":{},"out":{"result":1}})"
    "\n";

struct WaitReplay {
  const char* name;
  int polls;  // how many the wait makes in the replay
  std::vector<PrinterStatus> statuses;
  std::vector<std::string> waitLines;  // the journal's WAIT lines
};

class WaitReplayTest : public ReplayTest, public ::testing::WithParamInterface<WaitReplay> {
 protected:
  std::vector<std::string> WaitLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : sim::JournalLines()) {
      if (line.rfind("WAIT", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

// The number of polls follows the clock of the run: the wait is answered from its recorded
// polls, the calls after it as recorded.
TEST_P(WaitReplayTest, AnswersThePollsOfAWaitFromTheRecordedOnes) {
  // The recording holds call 1 open, call 2 select, calls 3 to 5 polls and call 6 close. The
  // replay numbers the calls actually made.
  Replay(kRecordedWait);
  LinkEntryPoints link = sim::LibraryEntryPoints();
  LinkError err = 0;
  ASSERT_EQ(link.LinkOpen(-1, &err), 1);
  ASSERT_EQ(link.LinkSelectPrinter(kSerial, &err), 1);
  std::vector<PrinterStatus> statuses;
  for (int i = 0; i < GetParam().polls; ++i) {
    PrinterStatus status = 0;
    EXPECT_EQ(link.LinkGetStatus(&status), 1);
    statuses.push_back(status);
  }
  EXPECT_EQ(link.LinkClose(), 1);
  EXPECT_EQ(statuses, GetParam().statuses);
  EXPECT_EQ(WaitLines(), GetParam().waitLines);
  EXPECT_TRUE(Violations().empty());
}

// With 5 polls, made calls 6 and 7 are extra and repeat the 2101 of recorded call 5. With 2 polls,
// the close is made call 5, and recorded poll 5 is passed over. With 1 poll, recorded polls 4 and
// 5 are passed over. None of these is a violation.
INSTANTIATE_TEST_SUITE_P(
    Polls, WaitReplayTest,
    ::testing::Values(
        WaitReplay{"AsRecorded", 3, {2100, 2100, 2101}, {}},
        WaitReplay{"MoreThanRecorded",
                   5,
                   {2100, 2100, 2101, 2101, 2101},
                   {"WAIT call 6: the answer of recorded call 5 again: the wait polls more "
                    "often than recorded",
                    "WAIT call 7: the answer of recorded call 5 again: the wait polls more "
                    "often than recorded"}},
        WaitReplay{"OneFewer",
                   2,
                   {2100, 2100},
                   {"WAIT call 5: recorded LinkGetStatus call 5 passed over: the wait polled "
                    "less often than recorded"}},
        WaitReplay{"OnlyTheFirst",
                   1,
                   {2100},
                   {"WAIT call 4: recorded LinkGetStatus calls 4 to 5 passed over: the wait "
                    "polled less often than recorded"}}),
    [](const ::testing::TestParamInfo<WaitReplay>& row) { return row.param.name; });

// Only the polls give: the call after a wait that polled less is compared as strictly as any.
TEST_F(ReplayTest, TheCallAfterAShorterWaitStaysStrict) {
  Replay(kRecordedWait);
  LinkEntryPoints link = sim::LibraryEntryPoints();
  LinkError err = 0;
  link.LinkOpen(-1, &err);
  link.LinkSelectPrinter(kSerial, &err);
  PrinterStatus status = 0;
  link.LinkGetStatus(&status);
  // After one poll, the next recorded call that is not a poll is the close, so a LinkOpen here
  // diverges. The violation carries the number of the made call, 4, and names the recorded
  // LinkClose.
  EXPECT_EQ(link.LinkOpen(-1, &err), 0);
  EXPECT_EQ(err, sim::kErrDiverged);
  EXPECT_EQ(Violations(),
            std::vector<std::string>{
                R"(VIOLATION call 4: recorded LinkClose {}, made LinkOpen {"port":-1})"});
}

struct BadCapture {
  const char* name;
  std::string text;
  const char* error;
};

class BadCaptureTest : public ReplayTest, public ::testing::WithParamInterface<BadCapture> {};

TEST_P(BadCaptureTest, SaysWhatIsWrongInASimLineAndFailsEveryLinkOpen) {
  sim::Options options;
  options.keepJournal = true;
  std::string error;
  // A bad capture fails to load; its error is both returned and written as the journal's first
  // line.
  EXPECT_FALSE(sim::LoadReplay(GetParam().text, options, error));
  EXPECT_EQ(error, GetParam().error);
  ASSERT_FALSE(sim::JournalLines().empty());
  EXPECT_EQ(sim::JournalLines().front(), std::string("SIM ") + GetParam().error);
  LinkEntryPoints link = sim::LibraryEntryPoints();
  // Opened twice with a close between, to show that a failed load fails every open and not only
  // the first.
  for (int i = 0; i < 2; ++i) {
    LinkError err = 0;
    EXPECT_EQ(link.LinkOpen(-1, &err), 0);
    EXPECT_EQ(err, sim::kErrBench);
    link.LinkClose();
  }
}

const std::string kOpen = R"({"op":"LinkOpen","in":{"port":-1},"out":{"result":1,"err":0}})";

INSTANTIATE_TEST_SUITE_P(
    Files, BadCaptureTest,
    ::testing::Values(
        BadCapture{"LastLineCutShort", std::string(kHeader) + "\n" + kOpen.substr(0, 20),
                   "capture:2: the last line is cut short (no line end): the capture did not "
                   "finish"},
        BadCapture{"LastLineWithoutItsEnd", std::string(kHeader) + "\n" + kOpen,
                   "capture:2: the last line is cut short (no line end): the capture did not "
                   "finish"},
        BadCapture{"UnknownVersion",
                   R"({"format":"vn818-capture","version":2})"
                   "\n",
                   "capture:1: unknown format version 2 (this build reads version 1)"},
        BadCapture{"NotJson", std::string(kHeader) + "\nLinkOpen port=-1 -> 1\n",
                   "capture:2: not a JSON object"},
        BadCapture{"CallBeforeHeader", kOpen + "\n",
                   "capture:1: a call before the capture's first line"},
        BadCapture{"UnknownOperation",
                   std::string(kHeader) + "\n" +
                       R"({"op":"LinkReset","in":{},"out":{"result":1}})"
                       "\n",
                   "capture:2: unknown operation LinkReset"},
        BadCapture{"ResultMissing",
                   std::string(kHeader) + "\n" +
                       R"({"op":"LinkClose","in":{},"out":{}})"
                       "\n",
                   "capture:2: no result that is a number"},
        BadCapture{"ErrorCodeTooLarge",
                   std::string(kHeader) + "\n" +
                       R"({"op":"LinkOpen","in":{"port":-1},"out":{"result":0,"err":70000}})"
                       "\n",
                   "capture:2: \"err\" is not a number from 0 to 65535"},
        BadCapture{"SerialNotEightBytes",
                   std::string(kHeader) + "\n" +
                       R"({"op":"LinkEnumPrinters","in":{},"out":{"result":1,"serials":["5a"]}})"
                       "\n",
                   "capture:2: a serial is not 8 bytes in hexadecimal"},
        BadCapture{"Empty", "", "capture: no capture in the file"}),
    [](const ::testing::TestParamInfo<BadCapture>& row) { return row.param.name; });

TEST(CaptureFileTest, HoldsOneRunPerHeaderAndTakesCarriageReturns) {
  // Two headers make two runs, and the second has no calls. The CR LF endings and the blank line
  // are accepted, and the call keeps its file line number, 2.
  std::string text = std::string(kHeader) + "\r\n" + kOpen + "\r\n\n" + kHeader + "\n";
  std::vector<capture::CaptureRun> runs;
  std::string error;
  ASSERT_TRUE(capture::ParseCapture(text, "c", runs, error)) << error;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].calls.size(), 1u);
  EXPECT_EQ(runs[0].calls[0].line, 2u);
  EXPECT_TRUE(runs[1].calls.empty());

  sim::Replay replay;
  // Asking for a run beyond the two the file holds fails, and the error names the file.
  EXPECT_FALSE(sim::ParseReplay(text, "c", 3, replay, error));
  EXPECT_EQ(error, "c: holds 2 run(s), there is no run 3");
}

TEST(BenchFromCaptureTest, GivesThePrintersAsFirstSeenTheirReadingsAndTheMostABlockTook) {
  std::vector<Reply> replies;
  std::string error;
  // The entry line puts a DSP date and version into entry 3 of the engine record, and the fault
  // makes the recorded density write fail.
  ASSERT_TRUE(sim::LoadBench(std::string(kBench) +
                                 "entry 3 name=VNDSP type=DSP date=2020/01/02 version=02.07\n"
                                 "fault LinkSetInfo 1 err=1006\n",
                             {}, error))
      << error;
  std::string text = Record(sim::EntryPoints(), replies);
  sim::Reset();
  std::vector<capture::CaptureRun> runs;
  ASSERT_TRUE(capture::ParseCapture(text, "site.jsonl", runs, error)) << error;
  // Turns the parsed runs back into bench text, which must parse again into the same printer.
  std::string bench = capture::BenchFromCapture(runs, "site.jsonl");

  sim::Bench parsed;
  ASSERT_TRUE(sim::ParseBench(bench, "bench", parsed, error)) << error << "\n" << bench;
  ASSERT_EQ(parsed.printers.size(), 1u);
  const sim::SimPrinter& printer = parsed.printers[0];
  EXPECT_EQ(std::memcmp(printer.serial.data(), kSerial, 8), 0);
  EXPECT_EQ(printer.density, 65u);
  // The expected record is the default printer's, with entry 3's date at offset 24 and version
  // 02.07 at offsets 34 and 35, the same layout MakeEngineRecord uses.
  sim::SimPrinter expected = sim::DefaultPrinter("SN000001");
  unsigned char* dsp = expected.engine.data() + 1 + 38 * 3;
  std::memcpy(dsp + 24, "2020/01/02", 10);
  dsp[34] = 2;
  dsp[35] = 7;
  EXPECT_EQ(printer.engine, expected.engine);
  // The session reads the status three times after its download: busy once, then the list.
  EXPECT_EQ(printer.statuses, (std::vector<std::uint16_t>{2100, 2100, 7}));
  // The readings come back only through `statuses`; busyAfterDownload is 0 in the derived bench.
  EXPECT_EQ(printer.busyAfterDownload, 0u);
  // take is the most bytes any one block took: 4096 of the blocks 4096, 4096 and 1808.
  EXPECT_EQ(printer.take, 4096u);
  // The recorded fault appears only as a comment line, so the derived bench injects none; the
  // takes per block are kept as a comment in the same way.
  EXPECT_TRUE(parsed.faults.empty());
  EXPECT_NE(bench.find("\n# fault LinkSetInfo 1 result=0 err=1006"), std::string::npos) << bench;
  EXPECT_NE(bench.find("\n# taken per block of a download of 10000 bytes to target 0: 4096 4096 "
                       "1808\n"),
            std::string::npos)
      << bench;
}

}  // namespace
}  // namespace vn
