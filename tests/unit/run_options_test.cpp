// What the technician's options and a Ctrl+C do to a run: an interrupt at each phase (the
// count bumped from the fake link or the virtual clock at that moment), keep going, a choice of
// printers, and the plan, whose link table has no write operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "temp_folder.h"
#include "test_host.h"
#include "upgrade/check.h"
#include "upgrade/plan.h"
#include "upgrade/sequence.h"

namespace vn {
namespace {

constexpr std::uint32_t kDispWait = 777;
constexpr std::uint32_t kUsbWait = 3000;
const std::string kNotice =
    "\nStopping after this step: a printer must not be cut off while it takes or rewrites "
    "firmware.\n";

bool StartsWith(const std::string& text, const std::string& head) {
  return text.rfind(head, 0) == 0;
}

// A bus of fake printers (installed versions 00.01) and settings that send a USB image of 12
// blocks and a MAIN image to each.
struct Rig {
  test::TestHost t;
  UpgradeSettings settings = test::NoImageSettings();
  test::TempFolder folder;

  Rig() {
    settings.dispWaitTime = kDispWait;
    settings.usbWaitTime = kUsbWait;
    settings.mainWaitTime = 1000;
    settings.densityLami = 90;
    std::string usb(49152, '\0');
    usb[49114] = 1;
    SetImage(settings.usb, "usb.bin", usb);
    std::string main(256, '\0');
    std::memcpy(&main[26], "0120", 4);
    SetImage(settings.mainNewPcb, "main.bin", main);
  }
  void SetImage(ImageSlot& slot, const char* name, const std::string& bytes) {
    std::snprintf(slot.path, sizeof slot.path, "%s", folder.Write(name, bytes).c_str());
  }
  void AddPrinters(std::initializer_list<const char*> serials) {
    for (const char* serial : serials) t.link.printers.push_back(test::Printer(serial));
  }
  // Bumps the interrupt count after the `nth` call (from 1) whose log line starts with `op`.
  void InterruptAfterCall(const std::string& op, int nth, unsigned by = 1) {
    auto seen = std::make_shared<int>(0);
    t.link.afterCall = [this, op, nth, by, seen](const std::string& call) {
      if (StartsWith(call, op) && ++*seen == nth) t.interrupts += by;
    };
  }
  RunOutcome Run(const RunChoices& choices = {}) {
    RunEvents none;
    return RunPrinterUpgrades(t.host, settings, MeasureImages(settings), choices, none);
  }
  // Every open link closed and every begun download ended, in the call log.
  void ExpectLinkLeftClean() const {
    EXPECT_FALSE(t.link.open);
    EXPECT_EQ(t.link.CountCalls("LinkBeginDownload"), t.link.CountCalls("LinkEndDownload"));
    EXPECT_TRUE(t.link.violations.empty());
  }
  std::uint32_t Slept() const {
    std::uint32_t total = 0;
    for (std::uint32_t ms : t.clock.sleeps) total += ms;
    return total;
  }
};

TEST(Interrupt, AtEachPhaseTheRunEndsWithTheLinkClosed) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> arm;
    int blocksSent;           // LinkSendBlock calls of the whole run
    bool rewriteCountedDown;  // the USB countdown ran to its "Remaining 0 sec."
    bool finalPause;
    std::string lastCall;
  } cases[] = {
      {"before the first printer", [](Rig& r) { r.InterruptAfterCall("LinkEnumPrinters", 1); }, 0,
       false, true, "LinkClose"},
      {"mid-transfer: the transfer and its countdown are finished",
       [](Rig& r) { r.InterruptAfterCall("LinkSendBlock", 3); }, 12, true, true, "LinkClose"},
      {"mid-countdown, woken early: the rest of the countdown is slept",
       [](Rig& r) {
         r.t.clock.duringSleep = [&r](std::uint32_t ms) -> std::uint32_t {
           if (r.t.clock.sleeps.size() != 2) return ms;
           ++r.t.interrupts;
           return 10;  // a real sleep ends at the interrupt
         };
       },
       12, true, true, "LinkClose"},
      {"twice mid-transfer: ends at once, the download still ended",
       [](Rig& r) { r.InterruptAfterCall("LinkSendBlock", 3, 2); }, 3, false, false, "LinkClose"},
      {"twice mid-countdown: ends at once",
       [](Rig& r) {
         r.t.clock.duringSleep = [&r](std::uint32_t ms) -> std::uint32_t {
           if (r.t.clock.sleeps.size() == 2) r.t.interrupts += 2;
           return ms;
         };
       },
       12, false, false, "LinkClose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.AddPrinters({"SN000001", "SN000002"});
    c.arm(r);
    const RunOutcome outcome = r.Run({true, {}});  // keep going does not outlast an interrupt
    EXPECT_FALSE(outcome.ok);
    r.ExpectLinkLeftClean();
    EXPECT_EQ(r.t.link.CountCalls("LinkSendBlock"), c.blocksSent);
    EXPECT_EQ(r.t.link.calls.back(), c.lastCall);
    // No call after the first printer's USB step: no board identification, no MAIN, no second.
    EXPECT_EQ(r.t.link.CountCalls("LinkSelectPrinter(SN000002)"), 0);
    EXPECT_EQ(r.t.link.CountCalls("LinkGetInfo"), c.blocksSent > 0 ? 1 : 0);
    const std::string zero = "Remaining 0 sec.  \r";
    EXPECT_EQ(r.t.out.find(zero) != std::string::npos, c.rewriteCountedDown) << r.t.out;
    if (c.rewriteCountedDown) {
      EXPECT_GE(r.Slept() - kDispWait, kUsbWait);
    }
    EXPECT_EQ(!r.t.clock.sleeps.empty() && r.t.clock.sleeps.back() == kDispWait, c.finalPause);
    // The notice comes once, and the printer's lines end there.
    const std::size_t notice = r.t.out.find(kNotice);
    ASSERT_NE(notice, std::string::npos) << r.t.out;
    EXPECT_EQ(r.t.out.find(kNotice, notice + 1), std::string::npos);
  }
}

TEST(Interrupt, MidReadinessWaitEndsItAndWritesNothing) {
  Rig r;
  r.AddPrinters({"SN000001"});
  r.t.link.printers[0].statuses = {2100};  // busy for ever
  r.InterruptAfterCall("LinkGetStatus", 3);
  EXPECT_FALSE(r.Run().ok);
  r.ExpectLinkLeftClean();
  EXPECT_EQ(r.t.link.CountCalls("LinkGetStatus"), 3);
  EXPECT_EQ(r.t.link.calls.back(), "LinkClose");
  EXPECT_EQ(r.t.link.CountCalls("LinkSetInfo"), 0);  // no density update, no report
  EXPECT_EQ(r.t.link.CountCalls("LinkGetInfo"), 2);  // the versions and the board only
  EXPECT_NE(r.t.out.find(kNotice), std::string::npos);
  EXPECT_EQ(r.t.clock.sleeps.back(), kDispWait);
}

// Every stop comes through the host's one channel. A record that can no longer be written ends
// the run after the step as a first interrupt does, but it is no interrupt: no notice (the
// record has said why) and no interrupted status. The notice comes once, however often asked.
TEST(StopChannel, TheRecordAndTheInterruptsAskThroughOneChannel) {
  constexpr auto kNone = StopRequest::kNone;
  constexpr auto kAfterStep = StopRequest::kAfterStep;
  constexpr auto kNow = StopRequest::kNow;
  const struct {
    const char* what;
    bool recordEnds;
    unsigned interrupts;
    StopRequest request;
    bool interrupted;  // and so the notice
  } cases[] = {
      {"nothing", false, 0, kNone, false},
      {"the record", true, 0, kAfterStep, false},
      {"a first interrupt", false, 1, kAfterStep, true},
      {"the record, then a first interrupt", true, 1, kAfterStep, true},
      {"a second interrupt", false, 2, kNow, true},
      {"the record, then a second interrupt", true, 2, kNow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestHost t;
    t.interrupts = c.interrupts;
    if (c.recordEnds) t.host.stop.EndAfterStep();
    EXPECT_EQ(CheckStop(t.host), c.request);
    EXPECT_EQ(CheckStop(t.host), c.request);
    EXPECT_EQ(t.host.stop.Interrupted(), c.interrupted);
    EXPECT_EQ(t.out, c.interrupted ? kNotice : "");
  }
}

TEST(Interrupt, NoneLeavesEveryLineAndCallAsItWas) {
  Rig without;
  without.AddPrinters({"SN000001"});
  without.t.host.stop = StopChannel();  // a host that never counts any
  Rig with;
  with.AddPrinters({"SN000001"});
  EXPECT_TRUE(without.Run().ok);
  EXPECT_TRUE(with.Run().ok);
  auto shown = [](Rig& r) {
    std::string out = r.t.out;
    const std::string folder = r.folder.PathOf("");
    for (std::size_t at; (at = out.find(folder)) != std::string::npos;)
      out.erase(at, folder.size());
    return out;
  };
  EXPECT_EQ(shown(with), shown(without));
  EXPECT_EQ(with.t.link.calls, without.t.link.calls);
  EXPECT_EQ(with.t.clock.sleeps, without.t.clock.sleeps);
}

TEST(RunChoices, KeepGoingAndAChoiceOfPrinters) {
  struct Case {
    const char* what;
    RunChoices choices;
    bool secondFails;  // the USB download of SN000002 fails
    std::vector<std::string> started;
    std::vector<std::string> notFound;
    bool ok;
  } cases[] = {
      {"a failure ends the run", {}, true, {"No1.", "No2."}, {}, false},
      {"keep going: the third is upgraded", {true, {}}, true, {"No1.", "No2.", "No3."}, {}, false},
      {"only the third keeps its number", {false, {"SN000003"}}, false, {"No3."}, {}, true},
      {"only two, one failing, keep going",
       {true, {"SN000002", "SN000003"}},
       true,
       {"No2.", "No3."},
       {},
       false},
      {"a serial not on the bus",
       {false, {"SN000001", "SN9", "SN9"}},
       false,
       {"No1."},
       {"SN9"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.AddPrinters({"SN000001", "SN000002", "SN000003"});
    if (c.secondFails) {
      // SN000002's USB download: the call after its third selection (serial line, versions,
      // download) fails.
      auto selects = std::make_shared<int>(0);
      r.t.link.failHow = test::FakeLink::Fault::kErrorCode;
      r.t.link.afterCall = [&r, selects](const std::string& call) {
        if (StartsWith(call, "LinkSelectPrinter(SN000002)") && ++*selects == 3) {
          r.t.link.failCall = r.t.link.calls.size();
        }
      };
    }
    const RunOutcome outcome = r.Run(c.choices);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.notFound, c.notFound);
    r.ExpectLinkLeftClean();
    std::vector<std::string> started;
    for (const char* number : {"No1.", "No2.", "No3."}) {
      if (r.t.out.find(std::string("\n") + number) != std::string::npos) started.push_back(number);
    }
    EXPECT_EQ(started, c.started) << r.t.out;
    // Passed-over printers get no call at all.
    for (const char* serial : {"SN000001", "SN000002", "SN000003"}) {
      if (!c.choices.only.empty() &&
          !SerialSelected(c.choices.only, test::Printer(serial).serial.data())) {
        EXPECT_EQ(r.t.link.CountCalls(std::string("LinkSelectPrinter(") + serial), 0) << serial;
      }
    }
    EXPECT_EQ(r.t.clock.sleeps.back(), kDispWait);  // one final pause, at the end
    EXPECT_EQ(std::count(r.t.clock.sleeps.begin(), r.t.clock.sleeps.end(), kDispWait), 1);
  }
}

// A plan's link table refuses every write; the refusal throws here, where it aborts in the
// tool.
struct WriteRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

RunOutcome Plan(Rig& r, const RunChoices& choices = {}) {
  r.t.host.link =
      WithoutWriteOperations(r.t.host.link, [](const char* op) { throw WriteRefused(op); });
  return PlanPrinterUpgrades(r.t.host, r.settings, MeasureImages(r.settings), choices);
}

TEST(Plan, ShowsEachDecisionAndWritesNothing) {
  Rig r;
  r.AddPrinters({"SN000001", "SN000002", "SN000003", "SN000004"});
  r.t.link.printers[1].engine = test::MakeEngineRecord("R7734100", 1, 0x20, 0, 1, 1, 0, 0, 1);
  r.t.link.printers[1].density = 95;
  r.t.link.printers[2].engine = test::MakeEngineRecord("X1234567", 0, 1, 0, 1, 0, 1, 0, 1);
  r.t.link.script["LinkOpen"] = {{}, {}, {}, {}, {0, 1004}};  // listing, 3 printers, then fails
  const RunOutcome outcome = Plan(r);
  EXPECT_FALSE(outcome.ok);
  r.ExpectLinkLeftClean();
  EXPECT_TRUE(r.t.clock.sleeps.empty());  // no countdown, no readiness wait, no final pause
  for (const char* op :
       {"LinkBeginDownload", "LinkSendBlock", "LinkEndDownload", "LinkSetInfo", "LinkGetStatus"}) {
    EXPECT_EQ(r.t.link.CountCalls(op), 0) << op;
  }
  const std::string expected =
      "\nPlan: what a run would do. Nothing is written to any printer.\n"
      "\nDetected 4 printer(s)\n"
      "\nNo1.  Printer S/N = [SN000001] \n"
      "  board: new PCB\n"
      "  USB    printer 00.01  image 01.00  send (newer)\n"
      "  MAIN   printer 00.01  image 01.20  send (newer)\n"
      "  DSP    printer 00.01  no image\n"
      "  TABLE  printer 00.01  no image\n"
      "  density: raised from 70 to 90\n"
      "\nNo2.  Printer S/N = [SN000002] \n"
      "  board: new PCB\n"
      "  USB    printer 01.00  image 01.00  skip (same version)\n"
      "  MAIN   printer 01.20  image 01.20  skip (same version)\n"
      "  DSP    printer 00.01  no image\n"
      "  TABLE  printer 00.01  no image\n"
      "  density: not changed, nothing is sent\n"
      "\nNo3.  Printer S/N = [SN000003] \n"
      "  board: unknown [X1234567]\n"
      "  USB    printer 00.01  image 01.00  send (newer)\n"
      "  MAIN   printer 00.01  no decision: unknown board\n"
      "  DSP    printer 00.01  no image\n"
      "  TABLE  printer 00.01  no image\n"
      "  density: raised from 70 to 90\n"
      "  not planned: a run would fail on this printer\n"
      "\nNo4.  Printer S/N = [SN000004] \n"
      "Error\x81\x46 Cannot open the USB port(1004)\n"
      "  not planned: the printer cannot be selected\n"
      "\nPlan: 1 printer(s) to upgrade, 1 up to date, 2 not planned. A run would count down 4 s "
      "while the printers rewrite, and wait up to 120 s for them to be ready.\n";
  EXPECT_EQ(r.t.out, expected);
}

TEST(Plan, ForcedAndChosenPrintersStillWriteNothing) {
  Rig r;
  r.AddPrinters({"SN000001", "SN000002"});
  r.t.link.printers[1].engine = test::MakeEngineRecord("R6518200", 9, 9, 0, 1, 9, 9, 0, 1);
  r.settings.forceDownload = 1;
  r.SetImage(r.settings.mainOldPcb, "old.bin", std::string(10, 'x'));  // no stamp: code 5
  const RunOutcome outcome = Plan(r, {true, {"SN000002", "SN7"}});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.notFound, std::vector<std::string>{"SN7"});
  EXPECT_EQ(r.t.out.find("No1."), std::string::npos);
  EXPECT_NE(r.t.out.find("  USB    printer 09.09  image 01.00  send (forced)\n"), std::string::npos)
      << r.t.out;
  EXPECT_NE(r.t.out.find("  MAIN   printer 09.09  no decision: the stamp of "), std::string::npos);
  EXPECT_EQ(r.t.link.CountCalls("LinkSelectPrinter(SN000001)"), 0);
  r.ExpectLinkLeftClean();
}

TEST(Plan, ItsLinkTableRefusesEveryWrite) {
  test::FakeLink fake;
  int refused = 0;
  std::vector<std::string> names;
  LinkApi link = WithoutWriteOperations(fake.Bind(), [&](const char* op) {
    ++refused;
    names.push_back(op);
  });
  LinkError err = 0;
  unsigned char buffer[8] = {};
  std::uint32_t length = 4;
  EXPECT_EQ(link.LinkBeginDownload(1, 0, 8, &err), 0);
  EXPECT_EQ(link.LinkSendBlock(buffer, &length, &err), 0);
  EXPECT_EQ(link.LinkEndDownload(&err), 0);
  EXPECT_EQ(link.LinkSetInfo(PINFTAG_DENSITY_LAMI, buffer, &length, &err), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"LinkBeginDownload", "LinkSendBlock",
                                             "LinkEndDownload", "LinkSetInfo"}));
  EXPECT_TRUE(fake.calls.empty());  // none reached the library
  link.LinkOpen(kLinkPort, &err);   // reading goes through
  link.LinkClose();
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"LinkOpen", "LinkClose"}));
}

RunOutcome Check(Rig& r, const RunChoices& choices = {}) {
  r.t.host.link =
      WithoutWriteOperations(r.t.host.link, [](const char* op) { throw WriteRefused(op); });
  return CheckPrinterUpgrades(r.t.host, r.settings, MeasureImages(r.settings), choices);
}

// The check's lines are read by scripts: one per printer, the link's own error lines kept off.
TEST(Check, OneLinePerPrinterThenTheCounts) {
  Rig r;
  r.AddPrinters({"SN000001", "SN000002", "SN000003", "SN000004", "SN000005"});
  r.t.link.printers[1].engine = test::MakeEngineRecord("R7734100", 1, 0x20, 0, 1, 1, 0, 0, 1);
  r.t.link.printers[2].engine = test::MakeEngineRecord("X1234567", 1, 0x20, 0, 1, 1, 0, 0, 1);
  // The listing, then one open per printer; SN000004's fails, SN000005's engine read fails.
  r.t.link.script["LinkOpen"] = {{}, {}, {}, {}, {0, 1004}};
  r.t.link.script["LinkGetInfo"] = {{}, {}, {}, {0, 0}};
  const RunOutcome outcome = Check(r);
  EXPECT_FALSE(outcome.ok);
  r.ExpectLinkLeftClean();
  EXPECT_TRUE(r.t.clock.sleeps.empty());
  EXPECT_EQ(r.t.clears, 0);
  EXPECT_EQ(r.t.link.CountCalls("LinkGetInfo(74)"), 0);  // the density is a run's business
  EXPECT_EQ(r.t.out,
            "SN000001 needs USB 00.01 -> 01.00, MAIN 00.01 -> 01.20\n"
            "SN000002 current\n"
            "SN000003 cannot be read: the board [X1234567] is not known\n"
            "SN000004 cannot be read: the printer cannot be selected: Cannot open the USB "
            "port(1004)\n"
            "SN000005 cannot be read: the installed versions cannot be read\n"
            "Check: 5 printer(s), 1 current, 1 to upgrade, 3 cannot be read.\n");
}

// A check and a plan stop between two printers, as a run does: the printer at hand is done, the
// next one is not touched, no counts follow, and the outcome is no success.
TEST(Check, AndPlanStopBetweenTwoPrinters) {
  for (bool check : {true, false}) {
    SCOPED_TRACE(check ? "check" : "plan");
    Rig r;
    r.AddPrinters({"SN000001", "SN000002"});
    r.InterruptAfterCall("LinkSelectPrinter(SN000001)", 1);
    const RunOutcome outcome = check ? Check(r) : Plan(r);
    EXPECT_FALSE(outcome.ok);
    r.ExpectLinkLeftClean();
    EXPECT_EQ(r.t.link.CountCalls("LinkSelectPrinter(SN000001)"), 1);
    EXPECT_EQ(r.t.link.CountCalls("LinkSelectPrinter(SN000002)"), 0);
    EXPECT_NE(r.t.out.find(kNotice), std::string::npos);
    EXPECT_EQ(r.t.out.find(check ? "Check: " : "printer(s) to upgrade"), std::string::npos);
  }
}

TEST(Check, StatusIsOkOnlyWhenEveryCheckedPrinterIsCurrent) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> arm;
    RunChoices choices;
    bool ok;
    std::string out;
  } cases[] = {
      {"every printer current",
       [](Rig& r) {
         r.AddPrinters({"SN000001", "SN000002"});
         for (auto& p : r.t.link.printers) {
           p.engine = test::MakeEngineRecord("R7734100", 1, 0x20, 0, 1, 1, 0, 0, 1);
         }
       },
       {},
       true,
       "SN000001 current\nSN000002 current\n"
       "Check: 2 printer(s), 2 current, 0 to upgrade, 0 cannot be read.\n"},
      {"no printer connected",
       [](Rig&) {},
       {},
       false,
       "Check: 0 printer(s), 0 current, 0 to upgrade, 0 cannot be read.\n"},
      {"a chosen serial missing from the bus",
       [](Rig& r) {
         r.AddPrinters({"SN000001", "SN000002"});
         r.t.link.printers[1].engine =
             test::MakeEngineRecord("R7734100", 1, 0x20, 0, 1, 1, 0, 0, 1);
       },
       {false, {"SN000002", "SN9"}},
       false,
       "SN000002 current\nCheck: 1 printer(s), 1 current, 0 to upgrade, 0 cannot be read.\n"},
      {"forced downloads are needed by every printer",
       [](Rig& r) {
         r.AddPrinters({"SN000001"});
         r.t.link.printers[0].engine =
             test::MakeEngineRecord("R6518200", 1, 0x20, 0, 1, 1, 0, 0, 1);
         std::string main(256, '\0');
         std::memcpy(&main[26], "0120", 4);
         r.SetImage(r.settings.mainOldPcb, "old.bin", main);
         r.settings.forceDownload = 1;
       },
       {},
       false,
       "SN000001 needs USB 01.00 -> 01.00 (forced), MAIN 01.20 -> 01.20 (forced)\n"
       "Check: 1 printer(s), 0 current, 1 to upgrade, 0 cannot be read.\n"},
      {"an image without a stamp",
       [](Rig& r) {
         r.AddPrinters({"SN000001"});
         r.SetImage(r.settings.table, "table.bin", "");
       },
       {},
       false,
       ""},
      {"the printers cannot be listed",
       [](Rig& r) {
         r.AddPrinters({"SN000001"});
         r.t.link.script["LinkOpen"] = {{0, 1004}};
       },
       {},
       false,
       "Check: the printers cannot be listed: Cannot open the USB port(1004)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    c.arm(r);
    const RunOutcome outcome = Check(r, c.choices);
    EXPECT_EQ(outcome.ok, c.ok);
    r.ExpectLinkLeftClean();
    if (!c.out.empty()) {
      EXPECT_EQ(r.t.out, c.out);
    } else {
      EXPECT_NE(r.t.out.find("SN000001 cannot be read: the stamp of "), std::string::npos)
          << r.t.out;
    }
  }
}

// The command line as the driver takes it: nothing is loaded or touched before it is right.
TEST(CommandLineRun, HelpVersionAndWrongOptionsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool toStdout;
  } cases[] = {
      {{"vn818fw", "--help"}, 0, true},
      {{"vn818fw", "upgrade.ini", "/?"}, 0, true},
      {{"vn818fw", "--version"}, 0, true},
      {{"vn818fw", "upgrade.ini", "--plna"}, 2, false},
      {{"vn818fw", "--only", "123456789", "upgrade.ini"}, 2, false},
      {{"vn818fw", "--plan"}, 2, false},  // an option but no settings file
  };
  test::TempFolder folder;
  folder.Enter();
  folder.Write("upgrade.ini", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    test::TestHost t;
    EXPECT_EQ(test::RunTool(t, c.args), c.status);
    EXPECT_TRUE(t.link.calls.empty());
    EXPECT_EQ(t.clears, 0);
    EXPECT_EQ(t.out.empty(), !c.toStdout);
    EXPECT_EQ(t.err.empty(), c.toStdout);
  }
}

TEST(CommandLineRun, StatusOfAChoiceAndOfAnInterrupt) {
  test::TempFolder folder;
  folder.Enter();
  folder.Write("upgrade.ini", "[TIME]\r\nDISP_WAIT_TIME=5\r\n");
  {
    test::TestHost t;
    t.link.printers.push_back(test::Printer());
    EXPECT_EQ(test::RunTool(t, {"vn818fw", "upgrade.ini", "--only", "SN9"}), 1);
    EXPECT_TRUE(
        t.out.ends_with("Start downloading...\nNo printer with the serial [SN9] is on "
                        "the bus.\n"))
        << t.out;
  }
  {
    test::TestHost t;
    t.link.printers.push_back(test::Printer());
    t.interrupts = 1;  // came while the files were listed
    EXPECT_EQ(test::RunTool(t, {"vn818fw", "upgrade.ini"}), kInterruptedStatus);
    EXPECT_TRUE(t.link.calls.empty());
    EXPECT_EQ(t.clock.sleeps, std::vector<std::uint32_t>{5});
  }
  {
    test::TestHost t;
    t.link.printers.push_back(test::Printer());
    EXPECT_EQ(test::RunTool(t, {"vn818fw", "--plan", "upgrade.ini"}), 0);
    EXPECT_NE(t.out.find("Plan: 0 printer(s) to upgrade, 1 up to date"), std::string::npos);
  }
  {
    // No console clearing, no banner, no final pause; 0 when every printer is current.
    test::TestHost t;
    t.link.printers.push_back(test::Printer());
    EXPECT_EQ(test::RunTool(t, {"vn818fw", "upgrade.ini", "--check"}), 0);
    EXPECT_EQ(t.clears, 0);
    EXPECT_TRUE(t.clock.sleeps.empty());
    EXPECT_EQ(
        t.out,
        "SN000001 current\nCheck: 1 printer(s), 1 current, 0 to upgrade, 0 cannot be read.\n");
  }
}

}  // namespace
}  // namespace vn
