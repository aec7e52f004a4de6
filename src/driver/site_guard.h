// What a site can do to a run besides its printers: a second run started on the same PC, a
// laptop whose battery runs out, a PC that falls asleep while a printer takes firmware. The
// guards reach the system through the host (lockPrinters, powerState, keepAwake).
#pragma once

#include <string>

#include "driver/exit_status.h"
#include "seams/host.h"
#include "settings/settings.h"

namespace vn {

// Below this charge, on battery, a run that may write does not begin.
constexpr int kLowChargePercent = 25;

// Takes the PC's one lock for the printers, held to the end of the process. When another run
// holds it, prints the one line that says so and ends with kPrintersBusy, touching nothing. A
// lock that cannot be made at all lets the run go on as it did before there was one.
DriverStep<> LockPrinters(const Host& host);

// For a run that may write: when the PC runs on a battery below kLowChargePercent, prints the
// one line that says so and ends with kOnBattery. An unknown power state or charge lets the
// run go on.
DriverStep<> PowerAllowsWriting(const Host& host);

// Whether `record` may take a run's record: not the settings file `settingsFile` nor one of the
// configured images (the same file by whatever name), and, when it is there and not empty, a
// file that begins with a record line of this tool. Otherwise prints the one line that names it
// and ends with kFailed: the run must not begin, and nothing is written to it.
DriverStep<> RecordFileAllowed(const Host& host, const std::string& record,
                               const UpgradeSettings& settings, const std::string& settingsFile);

// Keeps the PC awake while it lives: a PC that sleeps or hibernates during a download leaves a
// printer with half an image.
class StayAwake {
 public:
  explicit StayAwake(const Host& host);
  ~StayAwake();
  StayAwake(const StayAwake&) = delete;
  StayAwake& operator=(const StayAwake&) = delete;

 private:
  const Host& host_;
};

}  // namespace vn
