/*
 * Tests how ClassifyPrinterStatus sorts status codes into ready, pending and fault, and how
 * WaitPrinterReady polls a fake printer on a virtual clock. The wait opens the link and selects
 * the printer, then reads the status and pauses 300 ms. While the printer is not ready, it prints
 * a countdown line starting from 120 seconds and pauses 300 ms again. It ends when the printer is
 * ready (result 1) or the countdown has reached 0 (result 0), and a fault is polled like a pending
 * status. The helpers build the expected output: a line break, the countdown lines, and a closing
 * line break.
 */
#include "printer/readiness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "fixtures.h"
#include "test_host.h"

namespace vn {
namespace {

using test::kSerial;

// The trailing spaces and carriage return let the next line overwrite this one on the console,
// clearing digits left over from a longer number.
std::string Line(int seconds) {
  return "Printer Status Waiting. Remaining " + std::to_string(seconds) + " sec.   \r";
}

// The countdown lines showing `seconds`, one after another.
std::string Lines(std::initializer_list<int> seconds) {
  std::string lines;
  for (int s : seconds) lines += Line(s);
  return lines;
}

// A whole wait's output: the opening line break, the countdown lines, the closing one.
std::string Wait(std::initializer_list<int> seconds) {
  std::string out = "\n";
  out += Lines(seconds);
  out += "\n";
  return out;
}

class Readiness : public ::testing::Test {
 protected:
  // A printer that reports `statuses` one after another, the last one from then on.
  void Report(std::deque<PrinterStatus> statuses) {
    test::FakePrinter printer = test::Printer();
    printer.statuses = std::move(statuses);
    t.link.printers = {printer};
  }
  // True when every recorded pause is 300 ms, and also when none was recorded.
  bool AllPausesAre300() const {
    return std::all_of(t.clock.sleeps.begin(), t.clock.sleeps.end(),
                       [](std::uint32_t ms) { return ms == 300; });
  }
  test::TestHost t;
};

// Among the codes shown, these are ready: 0, 2305, 2306, 2309, and the listed ones in 2400–2499,
// 3000–3099, 4000–4399, 8000–8299 and 8500–8599. These are faults: 2000, 2504 and 2600. The rest,
// such as 2307, 2001 and 65535, are pending.
TEST_F(Readiness, ClassifiesFoldedRangesAndSingleCodes) {
  struct Case {
    PrinterStatus status;
    StatusClass expected;
  } cases[] = {
      {0, kReady},      {2305, kReady},    {2306, kReady},   {2309, kReady},   {2307, kPending},
      {2304, kPending}, {2100, kPending},  {2205, kPending}, {2399, kPending}, {2400, kReady},
      {2401, kReady},   {2499, kReady},    {2500, kPending}, {2999, kPending}, {3000, kReady},
      {3099, kReady},   {3100, kPending},  {3999, kPending}, {4000, kReady},   {4099, kReady},
      {4100, kReady},   {4250, kReady},    {4399, kReady},   {4400, kPending}, {7999, kPending},
      {8000, kReady},   {8299, kReady},    {8300, kPending}, {8499, kPending}, {8500, kReady},
      {8599, kReady},   {8600, kPending},  {2000, kFault},   {2504, kFault},   {2600, kFault},
      {2001, kPending}, {65535, kPending},
  };
  // The fake printer gives one status per reading, in case order, so each ClassifyPrinterStatus
  // call below reads its own case.
  std::deque<PrinterStatus> statuses;
  for (const Case& c : cases) statuses.push_back(c.status);
  Report(statuses);
  // The link is opened and the printer selected by hand, because ClassifyPrinterStatus is called
  // here without WaitPrinterReady around it.
  LinkError err = 0;
  t.host.link.LinkOpen(kLinkPort, &err);
  t.host.link.LinkSelectPrinter(kSerial, &err);
  for (const Case& c : cases) {
    t.clock.sleeps.clear();
    EXPECT_EQ(ClassifyPrinterStatus(t.host), c.expected) << c.status;
    // Each classification takes one reading followed by one 300 ms pause.
    EXPECT_EQ(t.clock.sleeps, std::vector<std::uint32_t>{300}) << c.status;
  }
  EXPECT_TRUE(t.link.violations.empty());
}

TEST_F(Readiness, ReadyAtFirstReading) {
  Report({0});
  t.clock.now = 5000;
  const ReadyWait wait = WaitPrinterReady(t.host, kSerial);
  // Ready at once: result 1, no countdown line, only the two line breaks, and the single pause
  // after the reading.
  EXPECT_EQ(wait.result(), 1);
  EXPECT_EQ(wait.lastStatus, PrinterStatus{0});
  EXPECT_EQ(t.out, Wait({}));
  EXPECT_EQ(t.clock.sleeps, std::vector<std::uint32_t>{300});
  EXPECT_EQ(t.link.calls, (std::vector<std::string>{"LinkOpen", "LinkSelectPrinter(SN000001)",
                                                    "LinkGetStatus", "LinkClose"}));
}

TEST_F(Readiness, OpenOrSelectFailurePrintsPlainErrorLine) {
  struct Case {
    std::string op;
    test::Reply reply;
    std::string out;
    std::vector<std::string> calls;
  } cases[] = {
      {"LinkOpen",
       {0, 1004},
       "\nError: Cannot open the USB port(1004)\n",
       {"LinkOpen", "LinkClose"}},
      {"LinkSelectPrinter",
       {0, 1008},
       "\nError: Printer with selected number is not found(1008)\n",
       {"LinkOpen", "LinkSelectPrinter(SN000001)", "LinkClose"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    test::TestHost h;
    h.link.script[c.op] = {c.reply};
    const ReadyWait wait = WaitPrinterReady(h.host, kSerial);
    EXPECT_EQ(wait.result(), 0);
    // No status was read, so lastStatus stays empty and no pause happens.
    EXPECT_EQ(wait.lastStatus, std::nullopt);
    EXPECT_EQ(wait.failure.code, c.reply.err);
    // The failure text carries neither line break; the wait prints one before it and one after it.
    EXPECT_EQ("\n" + wait.failure.text + "\n", c.out);
    EXPECT_EQ(h.out, c.out);
    EXPECT_EQ(h.link.calls, c.calls);
    EXPECT_TRUE(h.clock.sleeps.empty());
  }
}

// A printer stuck in a fault is polled, 600 ms a pass, until the countdown reaches 0.
TEST_F(Readiness, FaultIsPolledUntilTheLimit) {
  Report({2600});
  t.clock.now = 1000;
  const ReadyWait wait = WaitPrinterReady(t.host, kSerial);
  EXPECT_EQ(wait.result(), 0);
  EXPECT_EQ(wait.lastStatus, PrinterStatus{2600});
  // Readings at 300, 900, ..., 119100 ms: the last shows 0 and ends the wait.
  EXPECT_EQ(t.link.CountCalls("LinkGetStatus"), 199);
  // pop_back drops Wait's closing line break, so `head` works as a prefix of the output; the first
  // lines show 119, 119, 118.
  std::string head = Wait({119, 119, 118});
  head.pop_back();
  EXPECT_TRUE(t.out.starts_with(head));
  // substr(1) drops the opening line break, so the last lines, 1 and 0, and the closing break can
  // match the end of the output.
  EXPECT_TRUE(t.out.ends_with(Wait({1, 0}).substr(1)));
  // There are 199 passes of 600 ms each (reading, pause, line, pause): 199 × 600 = 119400 ms.
  EXPECT_EQ(t.clock.now - 1000, 119400u);
  EXPECT_TRUE(AllPausesAre300());
  EXPECT_EQ(t.link.calls.back(), "LinkClose");
  EXPECT_EQ(t.link.CountCalls("LinkClose"), 1);
  EXPECT_TRUE(t.link.violations.empty());
}

// The elapsed time taken after the first reading decides the line and whether the wait goes on;
// the printer is ready at its second reading.
TEST_F(Readiness, CountdownNearStartAndLimit) {
  // Three pauses when the wait goes on to the ready second reading. Two when the first line shows
  // 0 and ends the wait. One when the elapsed time is already past 120000 ms, so no line is
  // printed.
  const std::vector<std::uint32_t> kGoesOn = {300, 300, 300};
  const std::vector<std::uint32_t> kEndsAfterLine = {300, 300};
  const std::vector<std::uint32_t> kEndsAtOnce = {300};
  struct Case {
    std::uint32_t elapsed;
    std::string out;
    std::uint16_t result;
    std::vector<std::uint32_t> sleeps;
  } cases[] = {
      {0, Wait({120}), 1, kGoesOn},           {1, Wait({119}), 1, kGoesOn},
      {1001, Wait({118}), 1, kGoesOn},        {119000, Wait({1}), 1, kGoesOn},
      {119001, Wait({0}), 0, kEndsAfterLine}, {120000, Wait({0}), 0, kEndsAfterLine},
      {120001, Wait({}), 0, kEndsAtOnce},     {0x80000000u, Wait({}), 0, kEndsAtOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    test::TestHost h;
    h.link.printers = {test::Printer()};
    h.link.printers[0].statuses = {2100, 0};
    // The first tick starts the wait, and the second, taken after the first reading, gives the
    // elapsed time. The line shows (120000 − elapsed) / 1000 rounded down: 1 gives 119, 1001 gives
    // 118 and 119001 gives 0, and past 120000 no line is printed.
    h.clock.tickScript = {7000, 7000 + c.elapsed};
    EXPECT_EQ(WaitPrinterReady(h.host, kSerial).result(), c.result);
    EXPECT_EQ(h.out, c.out);
    EXPECT_EQ(h.clock.sleeps, c.sleeps);
    EXPECT_EQ(h.link.CountCalls("LinkClose"), 1);
  }
}

TEST_F(Readiness, TickCounterWrapDoesNotEndTheWait) {
  Report({2100, 2100, 2100, 0});
  // The output equals that of a wait without the wrap. The elapsed time is therefore taken across
  // the wraparound, not read as a huge value that would end the wait at once.
  t.clock.now = 0xFFFFFFFFu - 400;  // wraps between the first and the second reading
  EXPECT_EQ(WaitPrinterReady(t.host, kSerial).result(), 1);
  EXPECT_EQ(t.out, Wait({119, 119, 118}));
}

// A library that returns without writing a status must never make the printer count as ready.
TEST_F(Readiness, UnwrittenStatusIsNeverReady) {
  Report({0});
  // 400 replies report success with no error code and no status written, more than the 199
  // readings the wait makes.
  t.link.script["LinkGetStatus"] = std::deque<test::Reply>(400, test::Reply{1, 0});
  const ReadyWait wait = WaitPrinterReady(t.host, kSerial);
  EXPECT_EQ(wait.result(), 0);
  EXPECT_EQ(wait.lastStatus, PrinterStatus{2100});  // "The printer is busy", never a 0
  // Treated as busy, the wait runs its full 199 readings.
  EXPECT_EQ(t.link.CountCalls("LinkGetStatus"), 199);
  EXPECT_TRUE(t.out.ends_with(Wait({0}).substr(1)));
  EXPECT_TRUE(t.link.violations.empty());
}

}  // namespace
}  // namespace vn
