/*
 * Gives the console's text for versions and components, and tallies a run's printers by outcome
 * for the summary.
 */
#include "record/results.h"

#include <cstdio>

namespace vn {

std::string VersionText(VersionPair version) {
  char text[32];
  // For example, {1, 10} gives "01.0A". Wider values simply print more digits, and 32 bytes holds
  // two full 32-bit values.
  std::snprintf(text, sizeof text, "%02X.%02X", static_cast<unsigned>(version.major),
                static_cast<unsigned>(version.minor));
  return text;
}

const char* ComponentName(Component component) {
  switch (component) {
    case Component::kUsb:
      return "USB";
    case Component::kMain:
      return "MAIN";
    case Component::kDsp:
      return "DSP";
    case Component::kTable:
      return "TABLE";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

OutcomeCounts CountOutcomes(const std::vector<PrinterResult>& results) {
  OutcomeCounts counts;
  for (const PrinterResult& result : results) {
    ++counts.total;
    switch (result.outcome) {
      case PrinterOutcome::kUpgraded:
        ++counts.upgraded;
        break;
      case PrinterOutcome::kUpToDate:
        ++counts.upToDate;
        break;
      case PrinterOutcome::kFailed:
        ++counts.failed;
        break;
      case PrinterOutcome::kNotReached:
        ++counts.notReached;
        break;
      case PrinterOutcome::kPassedOver:
        ++counts.passedOver;
        break;
    }
    // Counted apart from the outcome: a printer whose wait or report never ran adds to neither
    // count.
    if (result.ready.has_value() && !*result.ready) ++counts.notReady;
    if (result.verification.has_value() && !result.verification->verified) ++counts.notVerified;
  }
  return counts;
}

}  // namespace vn
