// What became of one invocation of the tool, and the one rule that makes the process's exit
// status of it.
#pragma once

#include "catalogue/result.h"

namespace vn {

constexpr int kSuccessStatus = 0;        // the run met no failure
constexpr int kFailedStatus = 1;         // a failure, or a printer not verified
constexpr int kCommandLineStatus = 2;    // a wrong command line: nothing was run
constexpr int kPrintersBusyStatus = 3;   // another run holds the printers of this PC
constexpr int kOnBatteryStatus = 4;      // the PC runs on a low battery
constexpr int kInterruptedStatus = 130;  // an interrupt ended the run

enum class Ending {
  kSucceeded,     // also help, the version, and no settings file at all
  kFailed,        // a failure, or a printer not verified
  kInterrupted,   // an interrupt ended a run, whatever else became of it
  kCommandLine,   // nothing was run
  kPrintersBusy,  // refused before anything was touched
  kOnBattery,     // refused before anything was touched
};

// How a run over the printers ended: an interrupt decides whatever else happened; otherwise any
// failure fails the run.
constexpr Ending RunEnding(bool ok, bool interrupted) {
  return interrupted ? Ending::kInterrupted : ok ? Ending::kSucceeded : Ending::kFailed;
}

// One step of the driver: what it gives, or how the run ends, the step having printed why.
template <class T = void>
using DriverStep = Result<T, Ending>;

constexpr int ExitStatus(Ending ending) {
  switch (ending) {
    case Ending::kSucceeded:
      return kSuccessStatus;
    case Ending::kFailed:
      break;
    case Ending::kInterrupted:
      return kInterruptedStatus;
    case Ending::kCommandLine:
      return kCommandLineStatus;
    case Ending::kPrintersBusy:
      return kPrintersBusyStatus;
    case Ending::kOnBattery:
      return kOnBatteryStatus;
  }
  return kFailedStatus;
}

}  // namespace vn
