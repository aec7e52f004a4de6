// The summary block: each outcome of a printer in its words, the count line, and the width.
#include "upgrade/summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vn {
namespace {

PrinterResult Printer(unsigned number, PrinterOutcome outcome) {
  PrinterResult result;
  result.number = number;
  result.serial = "SN" + std::to_string(number);
  result.board = "new PCB";
  result.outcome = outcome;
  return result;
}

// An upgraded printer that got through the readiness wait, the density and the report.
PrinterResult Upgraded(unsigned number) {
  PrinterResult result = Printer(number, PrinterOutcome::kUpgraded);
  result.sent = {{Component::kUsb, {1, 0}, {1, 2}}, {Component::kMain, {2, 0}, {2, 0x10}}};
  result.ready = true;
  result.density = DensityOutcome{DensityResult::kKept, 5u, std::nullopt, "", std::nullopt};
  result.verification = Verification{true, true, {}};
  return result;
}

TEST(Summary, EachOutcomeInWords) {
  struct Case {
    const char* name;
    PrinterResult result;
    const char* line;
  };
  PrinterResult raised = Upgraded(1);
  raised.density = DensityOutcome{DensityResult::kRaised, 3u, 5u, "", std::nullopt};
  PrinterResult densityFailed = Upgraded(1);
  densityFailed.density = DensityOutcome{DensityResult::kFailed, 3u, std::nullopt, "Busy", 4};
  PrinterResult notReady = Upgraded(1);
  notReady.ready = false;
  notReady.density = DensityOutcome{};
  PrinterResult notVerified = Upgraded(1);
  notVerified.verification =
      Verification{true,
                   false,
                   {{Component::kUsb, VersionPair{1, 2}, VersionPair{1, 2}, true},
                    {Component::kMain, VersionPair{2, 0}, VersionPair{2, 0x10}, false}}};
  PrinterResult unread = Upgraded(1);
  unread.verification = Verification{false, false, {}};
  PrinterResult failed = Printer(1, PrinterOutcome::kFailed);
  failed.sent = {{Component::kUsb, {1, 0}, {1, 2}}};
  failed.failedStep = "MAIN download";
  failed.errorText = "Time out";
  failed.errorCode = 12;
  PrinterResult badBoard = Printer(1, PrinterOutcome::kFailed);
  badBoard.board.clear();
  badBoard.failedStep = "board";
  badBoard.errorText = "Incorrect Program Type";
  PrinterResult oddSerial = Printer(1, PrinterOutcome::kUpToDate);
  oddSerial.serial = "A\x81\x46\tB";

  const Case cases[] = {
      {"upgraded, verified", Upgraded(1),
       "No1 [SN1] new PCB: upgraded USB 01.00->01.02, MAIN 02.00->02.10; ready; "
       "density kept 5; verified"},
      {"density raised", raised,
       "No1 [SN1] new PCB: upgraded USB 01.00->01.02, MAIN 02.00->02.10; ready; "
       "density raised 3->5; verified"},
      {"density failed", densityFailed,
       "No1 [SN1] new PCB: upgraded USB 01.00->01.02, MAIN 02.00->02.10; ready; "
       "density failed: Busy(4); verified"},
      {"not ready", notReady,
       "No1 [SN1] new PCB: upgraded USB 01.00->01.02, MAIN 02.00->02.10; not ready; "
       "verified"},
      {"not verified", notVerified,
       "No1 [SN1] new PCB: upgraded USB 01.00->01.02, MAIN 02.00->02.10; ready; "
       "density kept 5; not verified: MAIN printer 02.00, image 02.10"},
      {"report not read", unread,
       "No1 [SN1] new PCB: upgraded USB 01.00->01.02, MAIN 02.00->02.10; ready; "
       "density kept 5; not verified: the report could not be read"},
      {"up to date", Printer(1, PrinterOutcome::kUpToDate), "No1 [SN1] new PCB: up to date"},
      {"failed after a download", failed,
       "No1 [SN1] new PCB: failed at MAIN download: Time out(12); sent USB 01.00->01.02"},
      {"failed with a fixed line, board unknown", badBoard,
       "No1 [SN1] board unknown: failed at board: Incorrect Program Type"},
      {"not reached", Printer(1, PrinterOutcome::kNotReached), "No1 [SN1] new PCB: not reached"},
      {"passed over", Printer(1, PrinterOutcome::kPassedOver), "No1 [SN1] new PCB: passed over"},
      {"bytes outside printable ASCII", oddSerial, "No1 [A?F?B] new PCB: up to date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribePrinter(c.result), c.line);
  }
}

TEST(Summary, BlockInListOrderWithTheCountLast) {
  PrinterResult notReady = Upgraded(2);
  notReady.ready = false;
  notReady.density = DensityOutcome{};
  std::vector<PrinterResult> results = {
      Upgraded(1), notReady, Printer(3, PrinterOutcome::kPassedOver),
      Printer(4, PrinterOutcome::kFailed), Printer(5, PrinterOutcome::kNotReached)};
  std::string block = FormatRunSummary(results);
  std::istringstream lines(block);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 7u) << block;
  EXPECT_EQ(all[0], "----- Summary -----");
  for (unsigned i = 1; i <= 5; ++i) EXPECT_EQ(all[i].rfind("No" + std::to_string(i) + " ", 0), 0u);
  EXPECT_EQ(all[6], "5 printers: 2 upgraded (1 not ready), 1 failed, 1 not reached, 1 passed over");
}

TEST(Summary, CountLine) {
  struct Case {
    OutcomeCounts counts;
    const char* line;
  };
  const Case cases[] = {
      {{}, "0 printers"},
      {{1, 0, 1, 0, 0, 0, 0, 0}, "1 printer: 1 up to date"},
      {{3, 3, 0, 0, 0, 0, 0, 2}, "3 printers: 3 upgraded (2 not verified)"},
      {{9, 4, 1, 1, 2, 1, 1, 1},
       "9 printers: 4 upgraded (1 not ready, 1 not verified), 1 up to date, 1 failed, "
       "2 not reached, 1 passed over"},
  };
  for (const Case& c : cases) EXPECT_EQ(CountLine(c.counts), c.line);
}

TEST(Summary, NoLineWiderThanOneHundred) {
  PrinterResult longError = Printer(65535, PrinterOutcome::kFailed);
  longError.failedStep = "TABLE download";
  for (int i = 0; i < 30; ++i) longError.errorText += "reason" + std::to_string(i) + " ";
  longError.errorText += "end";
  longError.errorCode = -32768;
  longError.sent = {{Component::kUsb, {0xFF, 0xFF}, {0xFF, 0xFF}},
                    {Component::kMain, {0xFF, 0xFF}, {0xFF, 0xFF}},
                    {Component::kDsp, {0xFF, 0xFF}, {0xFF, 0xFF}}};
  PrinterResult manyChecks = Upgraded(2);
  manyChecks.verification = Verification{true, false, {}};
  for (Component component :
       {Component::kUsb, Component::kMain, Component::kDsp, Component::kTable}) {
    manyChecks.verification->checks.push_back(
        {component, VersionPair{0xFF, 0xFF}, VersionPair{0x10EF, 0x10EF}, false});
  }
  PrinterResult longWord = Printer(3, PrinterOutcome::kFailed);
  longWord.failedStep = std::string(250, 'w');  // no blank to break at: cut
  std::vector<PrinterResult> results = {longError, manyChecks, longWord};
  for (int i = 0; i < 20000; ++i) results.push_back(Printer(3, PrinterOutcome::kNotReached));
  std::string block = FormatRunSummary(results);
  std::istringstream lines(block);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), kSummaryWidth) << line;
    EXPECT_FALSE(line.empty());
  }
  EXPECT_GT(count, results.size() + 2);  // the long ones went on in more lines
  // Nothing is lost by the wrapping: the words read the same with the breaks taken out.
  std::string joined;
  std::istringstream again(block);
  std::string line;
  std::getline(again, line);  // the title
  std::getline(again, line);
  joined = line;
  while (std::getline(again, line) && line.rfind("      ", 0) == 0) joined += " " + line.substr(6);
  EXPECT_EQ(joined, DescribePrinter(longError));
}

}  // namespace
}  // namespace vn
