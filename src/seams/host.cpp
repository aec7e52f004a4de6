/*
 * Gives the tool its outside world. Print formats into the host's write seam, and Show writes a
 * failure line and returns it as shown. CheckStop reads the stop channel and prints the stop
 * notice once. MakeSystemHost binds each seam to the platform, with one lock object shared by
 * every copy of lockPrinters.
 */
#include "seams/host.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace vn {

void Print(const Host& host, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // vsnprintf consumes args, so a copy is kept for the second pass when the text does not fit.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    va_end(again);
    host.write(std::string_view(small, static_cast<std::size_t>(length)));
    return;
  }
  // A 600-character text gives length 600, which does not fit in 512 bytes, so 601 bytes are made
  // and the text is formatted again.
  std::vector<char> large(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  host.write(std::string_view(large.data(), static_cast<std::size_t>(length)));
}

ShownError Show(const Host& host, const ErrorLine& line) {
  host.write(line.bytes);
  return line.Shown();
}

StopRequest CheckStop(const Host& host) {
  // The request is read before the notice is taken, and the notice is printed only on the first
  // call that sees an interrupt.
  const StopRequest request = host.stop.Request();
  if (host.stop.TakeInterruptNotice()) {
    Print(host,
          "\nStopping after this step: a printer must not be cut off while it takes or rewrites "
          "firmware.\n");
  }
  return request;
}

Host MakeSystemHost() {
  Host host;
  host.tickCount = platform::TickCount;
  host.sleep = platform::SleepMs;
  host.write = [](std::string_view text) { platform::WriteStdout(text.data(), text.size()); };
  host.writeError = [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); };
  host.isNtPlatform = platform::IsNtPlatform;
  host.clearConsole = platform::ClearConsole;
  host.loadLinkLibrary = LoadLinkLibrary;
  host.stop = StopChannel(platform::InterruptCount);
  // One lock for the whole PC; tests that run the tool side by side name a lock of their own.
  const char* lockName = std::getenv(kLockNameVariable);
  auto lock = std::make_shared<platform::MachineLock>();
  host.lockPrinters =
      [lock,
       name = std::string(lockName != nullptr && *lockName != '\0' ? lockName : kDefaultLockName)] {
        std::string why;
        return lock->Take(name, why);
      };
  host.powerState = platform::ReadPowerState;
  host.keepAwake = platform::KeepSystemAwake;
  return host;
}

}  // namespace vn
