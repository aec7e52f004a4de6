// The summary block: each outcome of a printer in its words, the count line, and the width.
#include "upgrade/summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vn {
namespace {

// Copies at most serial.size() bytes and leaves the rest zero, so a longer text is cut.
SerialBytes Serial(const std::string& text) {
  SerialBytes serial{};
  for (std::size_t i = 0; i < text.size() && i < serial.size(); ++i) {
    serial[i] = static_cast<unsigned char>(text[i]);
  }
  return serial;
}

// Every helper printer has a new PCB board and serial "SN" plus its number, which is why each
// expected line opens like "No1 [SN1] new PCB".
PrinterRunResult Printer(unsigned number, PrinterOutcome outcome) {
  PrinterRunResult result;
  result.number = number;
  result.serial = Serial("SN" + std::to_string(number));
  result.board = Board::kNewPcb;
  result.outcome = outcome;
  return result;
}

// A failed wait also carries status 2600, so it differs from a ready one in more than the flag.
ReadyWait Ready(bool ready) {
  return ReadyWait{ready, static_cast<PrinterStatus>(ready ? 0 : 2600), {}};
}

// An upgraded printer that got through the readiness wait, the density and the report.
PrinterRunResult Upgraded(unsigned number) {
  PrinterRunResult result = Printer(number, PrinterOutcome::kUpgraded);
  // Versions print as two hex digits a part, so {2, 0x10} appears as 02.10 in "MAIN 02.00 ->
  // 02.10".
  result.sent = {{Component::kUsb, {1, 0}, {1, 2}}, {Component::kMain, {2, 0}, {2, 0x10}}};
  result.readiness = Ready(true);
  // Kept, with old and new both 5, prints "density kept 5"; raised from 3 to 5 prints "density
  // raised 3 -> 5".
  result.density = DensityUpdate{DensityOutcome::kKept, 5, 5, {}};
  result.verification = Verification{true, true, {}};
  return result;
}

TEST(Summary, EachOutcomeInWords) {
  struct Case {
    const char* name;
    PrinterRunResult result;
    const char* line;
  };
  PrinterRunResult raised = Upgraded(1);
  raised.density = DensityUpdate{DensityOutcome::kRaised, 3, 5, {}};
  PrinterRunResult densityFailed = Upgraded(1);
  densityFailed.density =
      DensityUpdate{DensityOutcome::kWriteFailed, 3, 3, {4, "Error: Printer busy(4)"}};
  PrinterRunResult notReady = Upgraded(1);
  notReady.readiness = Ready(false);
  // With no density result the line leaves the density part out, as "not ready; verified" shows.
  notReady.density.reset();
  PrinterRunResult notVerified = Upgraded(1);
  // Only the failing MAIN check is named with its reported and image versions; the matching USB
  // check does not appear.
  notVerified.verification =
      Verification{true,
                   false,
                   {{Component::kUsb, FirmwareVersion{1, 2}, FirmwareVersion{1, 2}, true},
                    {Component::kMain, FirmwareVersion{2, 0}, FirmwareVersion{2, 0x10}, false}}};
  PrinterRunResult unread = Upgraded(1);
  // A report that was not read gives its own reason in place of any check.
  unread.verification = Verification{false, false, {}};
  PrinterRunResult failed = Printer(1, PrinterOutcome::kFailed);
  failed.sent = {{Component::kUsb, {1, 0}, {1, 2}}};
  // The expected line shows the two bytes after "Error" printed as a colon, with the failed step
  // and component first and what had already been sent last.
  failed.failure = Failure{FailedStep::kDownload,
                           Component::kMain,
                           {2600, "Error\x81\x46 USB communication error(2600)"}};
  PrinterRunResult badBoard = Printer(1, PrinterOutcome::kFailed);
  // Without a board the line says "board unknown" where "new PCB" stood.
  badBoard.board.reset();
  badBoard.failure =
      Failure{FailedStep::kUnknownBoard, Component::kUsb, {0, "Error:Incorrect Program Type..."}};
  PrinterRunResult oddSerial = Printer(1, PrinterOutcome::kUpToDate);
  // In the serial the same byte pair shows as a colon and the tab as '?'.
  oddSerial.serial = Serial("A\x81\x46\tB");

  const Case cases[] = {
      {"upgraded, verified", Upgraded(1),
       "No1 [SN1] new PCB: upgraded USB 01.00 -> 01.02, MAIN 02.00 -> 02.10; ready; "
       "density kept 5; verified"},
      {"density raised", raised,
       "No1 [SN1] new PCB: upgraded USB 01.00 -> 01.02, MAIN 02.00 -> 02.10; ready; "
       "density raised 3 -> 5; verified"},
      {"density failed", densityFailed,
       "No1 [SN1] new PCB: upgraded USB 01.00 -> 01.02, MAIN 02.00 -> 02.10; ready; "
       "density failed: Error: Printer busy(4); verified"},
      {"not ready", notReady,
       "No1 [SN1] new PCB: upgraded USB 01.00 -> 01.02, MAIN 02.00 -> 02.10; not ready; "
       "verified"},
      {"not verified", notVerified,
       "No1 [SN1] new PCB: upgraded USB 01.00 -> 01.02, MAIN 02.00 -> 02.10; ready; "
       "density kept 5; not verified: MAIN reports 02.00 (image 02.10)"},
      {"report not read", unread,
       "No1 [SN1] new PCB: upgraded USB 01.00 -> 01.02, MAIN 02.00 -> 02.10; ready; "
       "density kept 5; not verified: the report could not be read"},
      {"up to date", Printer(1, PrinterOutcome::kUpToDate), "No1 [SN1] new PCB: up to date"},
      {"failed after a download", failed,
       "No1 [SN1] new PCB: failed at MAIN download: Error: USB communication error(2600); sent "
       "USB 01.00 -> 01.02"},
      {"failed with a fixed line, board unknown", badBoard,
       "No1 [SN1] board unknown: failed at board identification: Error:Incorrect Program Type..."},
      {"not reached", Printer(1, PrinterOutcome::kNotReached), "No1 [SN1] new PCB: not reached"},
      {"passed over", Printer(1, PrinterOutcome::kPassedOver), "No1 [SN1] new PCB: passed over"},
      {"bytes outside printable ASCII", oddSerial, "No1 [A:?B] new PCB: up to date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribePrinter(c.result), c.line);
  }
}

TEST(Summary, BlockInListOrderWithTheCountLast) {
  PrinterRunResult notReady = Upgraded(2);
  notReady.readiness = Ready(false);
  notReady.density.reset();
  std::vector<PrinterRunResult> results = {
      Upgraded(1), notReady, Printer(3, PrinterOutcome::kPassedOver),
      Printer(4, PrinterOutcome::kFailed), Printer(5, PrinterOutcome::kNotReached)};
  std::string block = FormatRunSummary(results);
  std::istringstream lines(block);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // The title, one line per printer and the count line make seven.
  ASSERT_EQ(all.size(), 7u) << block;
  EXPECT_EQ(all[0], "----- Summary -----");
  for (unsigned i = 1; i <= 5; ++i) EXPECT_EQ(all[i].rfind("No" + std::to_string(i) + " ", 0), 0u);
  // The printer that was not ready still counts as upgraded, with the reason in brackets.
  EXPECT_EQ(all[6], "5 printers: 2 upgraded (1 not ready), 1 failed, 1 not reached, 1 passed over");
}

TEST(Summary, CountLine) {
  struct Case {
    // Fields in order: total, upgraded, up to date, failed, not reached, passed over, not ready,
    // not verified, as the last row shows. Zero categories are left out, one printer reads
    // "printer", and an empty count has no colon.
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
  // The largest printer number and a negative code widen the first line, and thirty words of text
  // force it to wrap.
  PrinterRunResult longError = Printer(65535, PrinterOutcome::kFailed);
  std::string text;
  for (int i = 0; i < 30; ++i) text += "reason" + std::to_string(i) + " ";
  longError.failure = Failure{FailedStep::kDownload, Component::kTable, {-32768, text + "end"}};
  longError.sent = {{Component::kUsb, {0xFF, 0xFF}, {0xFF, 0xFF}},
                    {Component::kMain, {0xFF, 0xFF}, {0xFF, 0xFF}},
                    {Component::kDsp, {0xFF, 0xFF}, {0xFF, 0xFF}}};
  PrinterRunResult manyChecks = Upgraded(2);
  manyChecks.verification = Verification{true, false, {}};
  for (Component component :
       {Component::kUsb, Component::kMain, Component::kDsp, Component::kTable}) {
    manyChecks.verification->checks.push_back(
        {component, FirmwareVersion{0xFF, 0xFF}, FirmwareVersion{0x10EF, 0x10EF}, false});
  }
  PrinterRunResult longWord = Printer(3, PrinterOutcome::kFailed);
  // One 250-character word cannot fit the width, so the limit holds only if the formatter breaks
  // inside a word.
  longWord.failure = Failure{FailedStep::kStamp, Component::kDsp, {1, std::string(250, 'w')}};
  std::vector<PrinterRunResult> results = {longError, manyChecks, longWord};
  // 20000 extra printers push the count line's numbers to five digits.
  for (int i = 0; i < 20000; ++i) results.push_back(Printer(3, PrinterOutcome::kNotReached));
  std::string block = FormatRunSummary(results);
  std::istringstream lines(block);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), kSummaryWidth) << line;
    EXPECT_FALSE(line.empty());
  }
  // Title, count line and one line per result would be exactly size()+2, so more lines means some
  // description wrapped.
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
