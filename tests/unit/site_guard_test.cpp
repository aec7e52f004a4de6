// What guards a run at a site: the PC's one lock, the battery, the awake state, and the lock
// itself between two holders.
#include "driver/site_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "platform/platform.h"
#include "temp_folder.h"
#include "test_host.h"

namespace vn {
namespace {

using platform::PowerSource;
using platform::PowerState;

const std::string kBusyLine =
    "Another vn818fw run is using the printers on this PC; this run ends without touching "
    "them.\n";

// A settings file in the current directory that sends a USB image to a printer at 00.01.
class SiteGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Enter();
    std::string usb(49152, '\0');
    usb[49114] = 1;
    folder_.Write("usb.bin", usb);
    folder_.Write("upgrade.ini",
                  "[USB]\r\nFILEPATH=usb.bin\r\n[TIME]\r\nUSB_WAIT_TIME=1000\r\n"
                  "DISP_WAIT_TIME=500\r\n");
    t_.link.printers.push_back(test::Printer());
  }

  int Run(std::vector<std::string> options) {
    std::vector<std::string> args = {"vn818fw", "upgrade.ini"};
    args.insert(args.end(), options.begin(), options.end());
    return test::RunTool(t_, args);
  }

  test::TempFolder folder_;
  test::TestHost t_;
};

TEST_F(SiteGuardTest, ARunThatFindsThePrintersHeldTouchesNothing) {
  t_.lockHeld = true;
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--plan"}, {"--record", "run.jsonl", "--summary"}}) {
    t_.out.clear();
    EXPECT_EQ(Run(options), kPrintersBusyStatus);
    EXPECT_EQ(t_.out, kBusyLine);
  }
  EXPECT_EQ(t_.clears, 0);
  EXPECT_TRUE(t_.link.calls.empty());
  EXPECT_TRUE(t_.awake.empty());
  EXPECT_FALSE(std::filesystem::exists("run.jsonl"));
}

TEST_F(SiteGuardTest, OnlyARunTakesTheLock) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"vn818fw"},
                                               {"vn818fw", "--help"},
                                               {"vn818fw", "--version"},
                                               {"vn818fw", "upgrade.ini", "--plna"},
                                               {"vn818fw", "--force"}}) {
    test::RunTool(t_, args);
  }
  EXPECT_EQ(t_.lockCalls, 0);
  EXPECT_EQ(Run({"--plan"}), 0);
  EXPECT_EQ(t_.lockCalls, 1);
  // A lock that cannot be made at all does not stop the run.
  t_.lockStatus = platform::Status::Failure("/run/lock/vn818fw.lock: Permission denied");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(t_.link.CountCalls("LinkBeginDownload"), 1);
}

TEST_F(SiteGuardTest, ALowBatteryStopsARunThatMayWrite) {
  const std::string lowLine =
      "This PC runs on battery with 24% charge left: a PC that shuts down during a download "
      "leaves a printer with half an image. Connect the charger, or start the tool with "
      "--on-battery.\n";
  struct Case {
    const char* what;
    PowerState power;
    std::vector<std::string> options;
    bool stops;
  } cases[] = {
      {"on battery below the threshold", {PowerSource::kBattery, 24}, {}, true},
      {"on battery at the threshold", {PowerSource::kBattery, 25}, {}, false},
      {"on battery, charge unknown", {PowerSource::kBattery, -1}, {}, false},
      {"on mains with an empty battery", {PowerSource::kMains, 3}, {}, false},
      {"power state unknown", {PowerSource::kUnknown, 3}, {}, false},
      {"asked to run on battery", {PowerSource::kBattery, 24}, {"--on-battery"}, false},
      {"a plan writes nothing", {PowerSource::kBattery, 24}, {"--plan"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestHost t;
    t.link.printers.push_back(test::Printer());
    t.power = c.power;
    std::vector<std::string> args = {"vn818fw", "upgrade.ini"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const int status = test::RunTool(t, args);
    if (c.stops) {
      EXPECT_EQ(status, kOnBatteryStatus);
      EXPECT_EQ(t.out, lowLine);
      EXPECT_TRUE(t.link.calls.empty());
      EXPECT_EQ(t.clears, 0);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_NE(t.out.find("Lists the files"), std::string::npos);
      EXPECT_NE(t.link.CountCalls("LinkEnumPrinters"), 0);
    }
  }
}

// The PC is kept awake from before the first link call of a run that may write, and given back
// on every way out of it; a plan leaves it alone.
TEST_F(SiteGuardTest, TheAwakeStateIsSetAndClearedOnEveryPath) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int status;
    std::function<void(test::TestHost&)> arrange;
    std::vector<bool> awake;
  } cases[] = {
      {"success", {}, 0, [](test::TestHost&) {}, {true, false}},
      {"a failed download",
       {},
       1,
       [](test::TestHost& t) {
         t.link.script["LinkBeginDownload"].push_back({0, 2600});
       },
       {true, false}},
      {"Ctrl+C during the transfer",
       {},
       kInterruptedStatus,
       [](test::TestHost& t) {
         t.link.afterCall = [&t](const std::string& call) {
           if (call.rfind("LinkSendBlock", 0) == 0) t.interrupts = 1;
         };
       },
       {true, false}},
      {"a second Ctrl+C during the transfer",
       {},
       kInterruptedStatus,
       [](test::TestHost& t) {
         t.link.afterCall = [&t](const std::string& call) {
           if (call.rfind("LinkSendBlock", 0) == 0) t.interrupts = 2;
         };
       },
       {true, false}},
      {"the printers cannot be listed",
       {},
       1,
       [](test::TestHost& t) {
         t.link.script["LinkOpen"].push_back({0, 2600});
       },
       {true, false}},
      {"a plan", {"--plan"}, 0, [](test::TestHost&) {}, {}},
      {"the link library cannot be loaded",
       {},
       1,
       [](test::TestHost& t) { t.linkLoads = false; },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestHost t;
    t.link.printers.push_back(test::Printer());
    c.arrange(t);
    std::vector<std::string> args = {"vn818fw", "upgrade.ini"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(test::RunTool(t, args), c.status);
    EXPECT_EQ(t.awake, c.awake);
    if (!c.awake.empty()) {
      EXPECT_EQ(t.outWhenAwake.find("Start download."), std::string::npos);
    }
  }
}

// Two holders of one lock name, each on a thread of its own as two processes would be: the
// second is told the lock is held until the first lets go.
TEST(MachineLock, OneHolderAtATime) {
  const std::string name =
      "vn818fw-unit-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  // Whether another holder takes it: an answer, never a failure of the lock.
  auto takenElsewhere = [&name] {
    bool taken = false;
    std::thread([&] {
      platform::MachineLock lock;
      const platform::Status status = lock.Take(name, taken);
      EXPECT_TRUE(status.ok()) << status.reason();
    }).join();
    return taken;
  };
  {
    platform::MachineLock first;
    bool taken = false;
    platform::Status status = first.Take(name, taken);
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_TRUE(taken);
    taken = false;
    status = first.Take(name, taken);
    EXPECT_TRUE(status.ok()) << status.reason();
    EXPECT_TRUE(taken);
    EXPECT_FALSE(takenElsewhere());
  }
  EXPECT_TRUE(takenElsewhere());
  std::filesystem::remove(platform::MachineLockLocation(name));  // a lock file here
}

}  // namespace
}  // namespace vn
