// The summary after a run: one line per printer in list order and a line that counts the
// outcomes, plain ASCII and at most 100 characters wide, for a console and for Notepad.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "upgrade/run_results.h"

namespace vn {

constexpr std::size_t kSummaryWidth = 100;

// The block, each line ending in "\n". A printer's line that would be wider goes on in lines
// indented under it; characters outside printable ASCII show as '?'.
// `runFailure` is the failure that ended the run, shown when no printer's line shows it (the
// printers could not be listed).
std::string FormatRunSummary(const std::vector<PrinterRunResult>& results,
                             const std::optional<Failure>& runFailure = std::nullopt);

// The printer's line before it is wrapped: what happened to it, in words.
std::string DescribePrinter(const PrinterRunResult& result);

// The last line: how many printers, and how many of them had each outcome (those with none
// are left out).
std::string CountLine(const OutcomeCounts& counts);

}  // namespace vn
