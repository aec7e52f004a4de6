// After an upgrade: raise the printer's lamination density to the target, never lower it.
#pragma once

#include <cstdint>

#include "catalogue/catalogue.h"
#include "catalogue/result.h"
#include "printer/printer_link.h"
#include "seams/host.h"
#include "settings/settings.h"

namespace vn {

// How a density update ended.
enum class DensityOutcome { kKept, kRaised, kNotReached, kReadFailed, kWriteFailed };

struct DensityUpdate {
  DensityOutcome outcome = DensityOutcome::kNotReached;
  std::uint32_t before = 0;  // the printer's value, once read
  std::uint32_t after = 0;   // the value it holds now, as far as the tool knows
  ShownError failure;        // what a failure showed
  bool ok() const { return outcome == DensityOutcome::kKept || outcome == DensityOutcome::kRaised; }
};

// Why the density could not be read: what LinkGetInfo gave instead of 1.
struct DensityUnread {
  int result = 0;
};

// The printer's PINFTAG_DENSITY_LAMI on the open `session`.
Result<std::uint32_t, DensityUnread> ReadDensity(PrinterSession& session);

// Reads PINFTAG_DENSITY_LAMI of the printer `serial` and writes `densityLami` when the
// printer's value is lower; every failure has printed its line.
DensityUpdate UpdateDensityLami(const Host& host, const UpgradeSettings& settings,
                                const unsigned char* serial);

}  // namespace vn
