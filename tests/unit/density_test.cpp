/*
 * Tests UpdateDensityLami against a fake printer link. It reads the printer's Density Lami (info
 * item 74), writes the target only when the current value is lower, and reports kRaised, kKept or
 * a failure outcome. ExpectUpdate builds a host with one fake printer and can script a single link
 * call to return a chosen reply. It then checks the outcome, the printed text, the exact call
 * sequence, the value left on the printer and that the fake logged no violations.
 */
#include "upgrade/density.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "test_host.h"

namespace vn {
namespace {

using test::kSerial;

// Call sequence when nothing is written: open, select the fixture serial, read item 74, close.
const std::vector<std::string> kReadOnly = {"LinkOpen", "LinkSelectPrinter(SN000001)",
                                            "LinkGetInfo(74)", "LinkClose"};

// Same sequence with the write of `value` between the read and the close.
std::vector<std::string> ReadAndWrite(std::uint32_t value) {
  return {"LinkOpen", "LinkSelectPrinter(SN000001)", "LinkGetInfo(74)",
          "LinkSetInfo(74," + std::to_string(value) + ")", "LinkClose"};
}

struct Outcome {
  DensityOutcome outcome;
  std::string out;
  std::vector<std::string> calls;
  // Checked against update.after only on success, and against the fake printer's stored value in
  // every case.
  std::uint32_t printerValueAfter;
  // Failure code and text; both stay default (code 0, empty text) when the update succeeds.
  ShownError failure;  // what a failure showed
};

// Runs one update against a printer holding `printerValue`; `op`, when given, answers `reply`.
void ExpectUpdate(std::uint32_t printerValue, std::uint32_t target, const std::string& op,
                  test::Reply reply, const Outcome& expected) {
  test::TestHost t;
  test::FakePrinter printer = test::Printer();
  printer.density = printerValue;
  t.link.printers = {printer};
  // The script is keyed by bare call name, so "LinkGetInfo" matches the call logged as
  // "LinkGetInfo(74)".
  if (!op.empty()) t.link.script[op] = {reply};
  UpgradeSettings settings{};
  settings.densityLami = target;
  const DensityUpdate update = UpdateDensityLami(t.host, settings, kSerial);
  EXPECT_EQ(update.outcome, expected.outcome);
  if (update.ok()) {
    EXPECT_EQ(update.after, expected.printerValueAfter);
  }
  EXPECT_EQ(update.failure.code, expected.failure.code);
  EXPECT_EQ(update.failure.text, expected.failure.text);
  EXPECT_EQ(t.out, expected.out);
  EXPECT_EQ(t.link.calls, expected.calls);
  // Checked even on failure, which proves that a failed step leaves the printer's value unchanged.
  EXPECT_EQ(t.link.printers[0].density, expected.printerValueAfter);
  // Holds the update to the fake link's call rules as well as to the expected calls.
  EXPECT_TRUE(t.link.violations.empty());
}

// The update's output always begins with a blank line and this heading.
const std::string kHead = "\nUpdating Density Lami\n";

// The comparison is unsigned while the printed value is signed. 0x80000000 against a target of 70
// is kept, because it is the larger unsigned value, yet it prints as -2147483648. A target of
// 0x80000000 raises a printer holding 5.
TEST(UpdateDensityLami, RaisesToTargetNeverLowers) {
  struct Case {
    const char* what;
    std::uint32_t printerValue;
    std::uint32_t target;
    std::string lines;  // behind the head lines
    bool writes;
  } cases[] = {
      {"below the target", 65, 70, "Current Density Lami = 65\nDensity Lami was updated to 70\n\n",
       true},
      {"equal to the target", 70, 70, "Current Density Lami = 70\n", false},
      {"above the target", 90, 70, "Current Density Lami = 90\n", false},
      {"target 0", 0, 0, "Current Density Lami = 0\n", false},
      {"2^31 is above any smaller target", 0x80000000u, 70, "Current Density Lami = -2147483648\n",
       false},
      {"a target of 2^31 is above a small value", 5, 0x80000000u,
       "Current Density Lami = 5\nDensity Lami was updated to -2147483648\n\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = kHead + c.lines;
    // Every case without a write ends with this line and a blank line; a write ends with its own
    // "updated to" line and a blank line instead.
    if (!c.writes) out += "Density Lami does not need to be changed.\n\n";
    ExpectUpdate(c.printerValue, c.target, "", {},
                 {c.writes ? DensityOutcome::kRaised : DensityOutcome::kKept,
                  out,
                  c.writes ? ReadAndWrite(c.target) : kReadOnly,
                  c.writes ? c.target : c.printerValue,
                  {}});
  }
}

// Printer at 65, target 70: each failing step prints its line and the link is closed once.
TEST(UpdateDensityLami, FailuresPrintTheirLineAndCloseOnce) {
  // A read failure prints no current value and no code.
  const std::string readError = kHead + "Checking Density Lami Error. \n\n";
  const std::string current = kHead + "Current Density Lami = 65\n";
  struct Case {
    const char* what;
    std::string op;
    test::Reply reply;
    std::string out;
    std::vector<std::string> calls;
    DensityOutcome outcome;
    ShownError failure;
  } cases[] = {
      {"open fails",
       "LinkOpen",
       {0, 1004},
       "Error: Cannot open the USB port(1004)\n",
       {"LinkOpen", "LinkClose"},
       DensityOutcome::kNotReached,
       {1004, "Error: Cannot open the USB port(1004)"}},
      {"select fails",
       "LinkSelectPrinter",
       {0, 1008},
       "Error: Printer with selected number is not found(1008)\n",
       {"LinkOpen", "LinkSelectPrinter(SN000001)", "LinkClose"},
       DensityOutcome::kNotReached,
       {1008, "Error: Printer with selected number is not found(1008)"}},
      {"read returns 0",
       "LinkGetInfo",
       {0, 0},
       readError,
       kReadOnly,
       DensityOutcome::kReadFailed,
       {0, "Checking Density Lami Error. "}},
      {"read returns 2",
       "LinkGetInfo",
       {2, 0},
       readError,
       kReadOnly,
       DensityOutcome::kReadFailed,
       {0, "Checking Density Lami Error. "}},
      {"write returns 0",
       "LinkSetInfo",
       {0, 1006},
       current + "Density Lami could not updated (Error=1006)\n\n",
       ReadAndWrite(70),
       DensityOutcome::kWriteFailed,
       {1006, "Density Lami could not updated (Error=1006)"}},
      {"write returns 2",
       "LinkSetInfo",
       {2, 2600},
       current + "Density Lami could not updated (Error=2600)\n\n",
       ReadAndWrite(70),
       DensityOutcome::kWriteFailed,
       {2600, "Density Lami could not updated (Error=2600)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The printer starts at 65 with a target of 70, so each case reaches the write unless an
    // earlier step fails. The value stays 65 throughout.
    ExpectUpdate(65, 70, c.op, c.reply, {c.outcome, c.out, c.calls, 65, c.failure});
  }
}

}  // namespace
}  // namespace vn
