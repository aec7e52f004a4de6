// What the tool's logic reaches the outside world through: the printer link, the tick counter
// and sleep, the console, and the platform query. main() binds the real ones once; tests bind
// fakes (a scripted link with a call log, a virtual clock, a captured console).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "link/link_api.h"
#include "link/link_loader.h"
#include "platform/platform.h"
#include "seams/stop.h"

namespace vn {

struct Host {
  LinkApi link;
  // Milliseconds since an arbitrary start, unsigned 32-bit, wrapping.
  std::function<std::uint32_t()> tickCount;
  std::function<void(std::uint32_t ms)> sleep;
  // Writes bytes to standard output exactly as given; a text that ends in "\r" is flushed
  // at once so progress shows on a terminal.
  std::function<void(std::string_view text)> write;
  // Writes bytes to standard error (a wrong command line).
  std::function<void(std::string_view text)> writeError;
  std::function<bool()> isNtPlatform;
  std::function<void()> clearConsole;
  // Loads the link library: its bound table, or a one-line reason when it cannot. The driver
  // gives the table to the run as its `link`.
  std::function<LinkLoad()> loadLinkLibrary;
  // Takes the PC's one lock for the printers, held to the end of the process; unset, no lock
  // is needed (every call says taken).
  std::function<platform::MachineLockResult()> lockPrinters;
  // The PC's power source and battery charge; unset, unknown.
  std::function<platform::PowerState()> powerState;
  // Tells the system that it must stay awake (true) or may sleep again (false); unset, nothing.
  std::function<void(bool required)> keepAwake;
  // The run's one stop channel (interrupts, and a record that cannot be written); unbound,
  // no interrupt ever comes. It changes as the run goes while the rest of the table stays as
  // bound, so it may change through the const Host every part of the run is given. It cannot
  // be copied, and so neither can the host: every part of a run sees the same one.
  mutable StopChannel stop;
};

// printf into the console seam.
VN_PRINTF_FORMAT(2, 3) void Print(const Host& host, const char* format, ...);

// Shows a failure's line on the console and gives back the failure as it was shown.
ShownError Show(const Host& host, const ErrorLine& line);

// What the interrupts so far ask of the run. The first time a stop is seen, the one line that
// says the run stops after the current step, and why, is printed.
StopRequest CheckStop(const Host& host);

// The environment variable that names the PC's lock instead of kDefaultLockName: a test seam,
// so that tests running the tool side by side do not stop each other.
constexpr const char* kLockNameVariable = "VN818FW_LOCK";
constexpr const char* kDefaultLockName = "vn818fw";

// The host of a real run: the platform's clock, stdout, the loaded link library.
Host MakeSystemHost();

}  // namespace vn
