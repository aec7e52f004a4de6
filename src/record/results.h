// What became of each printer in a run, as plain records: the run fills them as it goes, the
// summary and the run record present them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vn {

// A program version (major, minor). Printer-side parts are single bytes; image stamps of the
// TABLE program reach 4335.
struct VersionPair {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  friend bool operator==(const VersionPair&, const VersionPair&) = default;
};

// "%02X.%02X", as the upgrade lines show versions.
std::string VersionText(VersionPair version);

enum class Component { kUsb, kMain, kDsp, kTable };

// "USB", "MAIN", "DSP", "TABLE".
const char* ComponentName(Component component);

// One image sent to a printer: the printer's version before and the image's stamp.
struct SentComponent {
  Component component = Component::kUsb;
  VersionPair from;
  VersionPair to;
};

// One sent component held against what the printer reports afterwards.
struct ComponentCheck {
  Component component = Component::kUsb;
  std::optional<VersionPair> reported;  // none when the report could not be read
  VersionPair image;
  bool matches = false;
};

struct Verification {
  bool reportRead = false;
  bool verified = false;
  std::vector<ComponentCheck> checks;  // one per sent component, in the order sent
};

enum class PrinterOutcome { kUpgraded, kUpToDate, kFailed, kNotReached, kPassedOver };

enum class DensityResult { kNotRun, kKept, kRaised, kFailed };

struct DensityOutcome {
  DensityResult result = DensityResult::kNotRun;
  std::optional<std::uint32_t> before;  // the printer's value, once read
  std::optional<std::uint32_t> after;   // kRaised: the value written
  std::string errorText;                // kFailed: the catalogue text, or the fixed line's words
  std::optional<int> errorCode;
};

struct PrinterResult {
  unsigned number = 0;  // its place in the list, from 1
  std::string serial;   // the bytes before the first zero byte, as the serial line shows
  std::string board;    // "new PCB", "old PCB", or empty when not identified
  PrinterOutcome outcome = PrinterOutcome::kNotReached;
  std::vector<SentComponent> sent;  // also those sent before a failure
  // kFailed: the step ("USB download", "version read", ...), the error text and its code as
  // the console showed them (no code for failures the console names by a fixed line).
  std::string failedStep;
  std::string errorText;
  std::optional<int> errorCode;
  // After a download: the readiness wait, the density and the verification report.
  std::optional<bool> ready;  // none when the wait did not run
  DensityOutcome density;
  std::optional<Verification> verification;  // none when the report did not run
};

// The run's printers counted by outcome; not ready and not verified among those that got so far.
struct OutcomeCounts {
  unsigned total = 0;
  unsigned upgraded = 0;
  unsigned upToDate = 0;
  unsigned failed = 0;
  unsigned notReached = 0;
  unsigned passedOver = 0;
  unsigned notReady = 0;
  unsigned notVerified = 0;
};
OutcomeCounts CountOutcomes(const std::vector<PrinterResult>& results);

}  // namespace vn
