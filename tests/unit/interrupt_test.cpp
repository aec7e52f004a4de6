// Interrupts are counted, not fatal, while the handler is installed; a sleep wakes for a new
// one and only for a new one. No case sleeps for more than a few milliseconds unless the
// wake-up it tests is missing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>

#include "platform/console_control.h"
#include "platform/platform.h"

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

namespace vn {
namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Installs the handler for one case and gives the signals back afterwards.
class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::InstallInterruptHandler(); }
  void TearDown() override { platform::RemoveInterruptHandler(); }
};

TEST_F(InterruptTest, SleepLastsItsTimeWithoutAnInterrupt) {
  unsigned before = platform::InterruptCount();
  auto start = Clock::now();
  platform::SleepMs(20);
  EXPECT_GE(MillisecondsSince(start), 19);  // the Windows tick may round a millisecond down
  EXPECT_EQ(platform::InterruptCount(), before);
}

#if !defined(_WIN32)

TEST_F(InterruptTest, SigintAndSigtermAreCountedNotFatal) {
  unsigned before = platform::InterruptCount();
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(platform::InterruptCount(), before + 1);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(platform::InterruptCount(), before + 3);
  platform::InstallInterruptHandler();  // a second install keeps the count and the handler
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(platform::InterruptCount(), before + 4);
}

TEST_F(InterruptTest, AnInterruptDuringASleepEndsIt) {
  unsigned before = platform::InterruptCount();
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(getpid(), SIGTERM);
  });
  auto start = Clock::now();
  platform::SleepMs(10000);
  long long took = MillisecondsSince(start);
  sender.join();
  EXPECT_LT(took, 2000);
  EXPECT_EQ(platform::InterruptCount(), before + 1);
}

TEST_F(InterruptTest, AnEarlierInterruptDoesNotShortenASleep) {
  // The first interrupt lets a running step finish, and its waits must be waited in full.
  ASSERT_EQ(std::raise(SIGINT), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);
  auto start = Clock::now();
  platform::SleepMs(15);
  EXPECT_GE(MillisecondsSince(start), 15);
}

TEST(InterruptHandler, RemovingItRestoresWhatWasThere) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &previous), 0);
  platform::InstallInterruptHandler();
  struct sigaction during {};
  sigaction(SIGINT, nullptr, &during);
  EXPECT_NE(during.sa_handler, SIG_IGN);
  platform::RemoveInterruptHandler();
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  // Without the handler a sleep is a plain sleep again.
  auto start = Clock::now();
  platform::SleepMs(5);
  EXPECT_GE(MillisecondsSince(start), 5);
  sigaction(SIGINT, &previous, nullptr);
}

#else

// The handler as the system calls it. A close cannot be sent to a console from outside (and a
// console under Wine without a display has no window to close), so it is called here: Ctrl+Break
// counts one interrupt and returns at once; a close stops the run at once and holds the process
// until the run is over, so that a download under way is ended and the link closed first.
TEST_F(InterruptTest, ConsoleEventsAsTheHandlerTakesThem) {
  constexpr std::uint32_t kBreak = 1;
  constexpr std::uint32_t kClose = 2;
  const unsigned before = platform::InterruptCount();
  EXPECT_TRUE(platform::HandleConsoleControl(kBreak));
  EXPECT_EQ(platform::InterruptCount(), before + 1);

  std::atomic<bool> returned{false};
  bool taken = false;
  std::thread close([&] {
    taken = platform::HandleConsoleControl(kClose);
    returned = true;
  });
  const auto start = Clock::now();
  while (platform::InterruptCount() != before + 2 && MillisecondsSince(start) < 2000) {
    std::this_thread::yield();
  }
  EXPECT_EQ(platform::InterruptCount(), before + 2);  // a stop at once
  EXPECT_FALSE(returned.load());                      // held while the run goes on
  platform::RemoveInterruptHandler();                 // the run is over
  close.join();
  EXPECT_TRUE(taken);
  EXPECT_LT(MillisecondsSince(start), static_cast<long long>(platform::kCloseGraceMs));
}

#endif

}  // namespace
}  // namespace vn
