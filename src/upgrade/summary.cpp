/*
 * Builds the text shown after a run. DescribePrinter puts each printer's outcome, sent components,
 * readiness, density and verification into one line, Ascii flattens it, Wrap breaks it at
 * kSummaryWidth, and CountLine tallies the outcomes. FormatRunSummary stacks these lines under a
 * heading.
 */
#include "upgrade/summary.h"

namespace vn {

namespace {
// Six blanks start each continuation line, so those lines have 94 characters of room.
constexpr const char* kContinuation = "      ";

// Plain ASCII: the link error lines' full-width colon becomes a colon, any other byte outside
// printable ASCII a '?'.
std::string Ascii(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A match takes two bytes: the ++i and the loop's own step together skip the colon's second
    // byte.
    if (text.compare(i, 2, kWideColon) == 0) {
      out += ':';
      ++i;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    out += byte < 0x20 || byte > 0x7E ? '?' : text[i];
  }
  return out;
}

// The error as the console showed it; its code is part of the line's text.
std::string ErrorWords(const ShownError& shown) {
  // Used when the failure carried no text, so the line never ends in a bare colon.
  return shown.text.empty() ? std::string("no reason shown") : shown.text;
}

std::string SentWords(const std::vector<SentComponent>& sent) {
  std::string words;
  for (const SentComponent& one : sent) {
    if (!words.empty()) words += ", ";
    words += std::string(ComponentName(one.component)) + " " + FormatVersion(one.from) + " -> " +
             FormatVersion(one.to);
  }
  return words;
}

std::string DensityWords(const DensityUpdate& density) {
  switch (density.outcome) {
    case DensityOutcome::kKept:
      return "density kept " + std::to_string(density.before);
    case DensityOutcome::kRaised:
      return "density raised " + std::to_string(density.before) + " -> " +
             std::to_string(density.after);
    case DensityOutcome::kNotReached:
    case DensityOutcome::kReadFailed:
    case DensityOutcome::kWriteFailed:
      break;
  }
  // Not reached, read and write failures, and any value the switch does not list all end up here
  // with the failure's text.
  return "density failed: " + ErrorWords(density.failure);
}

std::string VerificationWords(const Verification& verification) {
  if (verification.verified) return "verified";
  if (!verification.reportRead) return "not verified: the report could not be read";
  std::string words = "not verified:";
  bool first = true;
  // Only mismatched checks are named; a check with no reported version shows '?'.
  for (const ComponentCheck& check : verification.checks) {
    if (check.matches) continue;
    words += first ? " " : ", ";
    first = false;
    words += std::string(ComponentName(check.component)) + " reports " +
             (check.reported ? FormatVersion(*check.reported) : std::string("?")) + " (image " +
             FormatVersion(check.image) + ")";
  }
  return words;
}

// Breaks `text` into lines of at most kSummaryWidth, the later ones indented: after the last
// "; " that leaves the line at least half full, else at the last blank; a word longer than a
// whole line is cut.
std::string Wrap(const std::string& text) {
  std::string out;
  std::string rest = text;
  std::string indent;
  for (;;) {
    const std::size_t room = kSummaryWidth - indent.size();
    if (rest.size() <= room) return out + indent + rest + "\n";
    // With room 100, a "; " at index 60 gives a cut of 61, so the line keeps the semicolon and the
    // next line starts at 62, past the blank.
    std::size_t cut = rest.rfind("; ", room - 1);
    // A "; " at 30 would leave a line of 31, under half of 100, so the last blank at or before
    // index 100 is taken instead.
    if (cut != std::string::npos && cut + 1 >= room / 2) {
      ++cut;  // the semicolon stays at the end of the line
    } else {
      cut = rest.rfind(' ', room);
    }
    std::size_t next = cut + 1;
    // With no blank, or only one at the start that would give an empty line, the text is cut hard
    // at room and no character is dropped.
    if (cut == std::string::npos || cut == 0) {
      cut = room;
      next = room;
    }
    out += indent + rest.substr(0, cut) + "\n";
    rest = rest.substr(next);
    indent = kContinuation;
  }
}
}  // namespace

std::string DescribePrinter(const PrinterRunResult& result) {
  // The line reads as "No3 [serial] board: outcome"; Ascii runs over the whole line because error
  // texts may carry the wide colon.
  std::string line = "No" + std::to_string(result.number) + " [" + SerialText(result.serial) +
                     "] " + (result.board ? BoardName(*result.board) : "board unknown") + ": ";
  switch (result.outcome) {
    case PrinterOutcome::kUpgraded:
      line += "upgraded " + SentWords(result.sent);
      break;
    case PrinterOutcome::kUpToDate:
      line += "up to date";
      break;
    case PrinterOutcome::kFailed:
      if (result.failure) {
        line += "failed at " + FailedStepWords(*result.failure) + ": " +
                ErrorWords(result.failure->shown);
      } else {
        line += "failed";
      }
      // A failed printer also lists any components it was sent.
      if (!result.sent.empty()) line += "; sent " + SentWords(result.sent);
      break;
    case PrinterOutcome::kNotReached:
      line += "not reached";
      break;
    case PrinterOutcome::kPassedOver:
      line += "passed over";
      break;
  }
  // The optional parts follow in a fixed order, each after "; ", which Wrap prefers as a break
  // point.
  if (result.readiness) line += result.readiness->ready ? "; ready" : "; not ready";
  if (result.density) line += "; " + DensityWords(*result.density);
  if (result.verification) line += "; " + VerificationWords(*result.verification);
  return Ascii(line);
}

std::string CountLine(const OutcomeCounts& counts) {
  // Total 5, upgraded 3, notReady 1, upToDate 2 gives "5 printers: 3 upgraded (1 not ready), 2 up
  // to date"; with all counts at zero it gives "0 printers".
  std::string line = std::to_string(counts.total) + (counts.total == 1 ? " printer" : " printers");
  std::string sep = ": ";
  auto add = [&](unsigned count, const char* words) {
    if (count == 0) return;
    line += sep + std::to_string(count) + " " + words;
    sep = ", ";
  };
  add(counts.upgraded, "upgraded");
  // Only an upgraded printer waits for readiness and has its report checked.
  if (counts.upgraded > 0 && (counts.notReady > 0 || counts.notVerified > 0)) {
    std::string inner;
    if (counts.notReady > 0) inner = std::to_string(counts.notReady) + " not ready";
    if (counts.notVerified > 0) {
      inner += (inner.empty() ? "" : ", ") + std::to_string(counts.notVerified) + " not verified";
    }
    line += " (" + inner + ")";
  }
  add(counts.upToDate, "up to date");
  add(counts.failed, "failed");
  add(counts.notReached, "not reached");
  add(counts.passedOver, "passed over");
  return line;
}

std::string FormatRunSummary(const std::vector<PrinterRunResult>& results,
                             const std::optional<Failure>& runFailure) {
  std::string block = "----- Summary -----\n";
  for (const PrinterRunResult& result : results) block += Wrap(DescribePrinter(result));
  // Other failures already show on their printer's line, so only a failure while listing printers
  // is added here.
  if (runFailure && runFailure->step == FailedStep::kListPrinters) {
    block += Wrap(Ascii("The run failed at " + FailedStepWords(*runFailure) + ": " +
                        ErrorWords(runFailure->shown)));
  }
  block += Wrap(CountLine(CountOutcomes(results)));
  return block;
}

}  // namespace vn
