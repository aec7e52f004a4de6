#include "upgrade/summary.h"

namespace vn {

namespace {
constexpr const char* kContinuation = "      ";

std::string Ascii(const std::string& text) {
  std::string out = text;
  for (char& ch : out) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte > 0x7E) ch = '?';
  }
  return out;
}

// "text(code)", as the console's error lines show them.
std::string ErrorWords(const std::string& text, const std::optional<int>& code) {
  std::string words = text.empty() ? std::string("no reason given") : text;
  if (code) words += "(" + std::to_string(*code) + ")";
  return words;
}

std::string SentWords(const std::vector<SentComponent>& sent) {
  std::string words;
  for (const SentComponent& one : sent) {
    if (!words.empty()) words += ", ";
    words += std::string(ComponentName(one.component)) + " " + VersionText(one.from) + "->" +
             VersionText(one.to);
  }
  return words;
}

std::string DensityWords(const DensityOutcome& density) {
  auto value = [](const std::optional<std::uint32_t>& v) {
    return v ? std::to_string(*v) : std::string("?");
  };
  switch (density.result) {
    case DensityResult::kNotRun:
      return "";
    case DensityResult::kKept:
      return "density kept " + value(density.before);
    case DensityResult::kRaised:
      return "density raised " + value(density.before) + "->" + value(density.after);
    case DensityResult::kFailed:
      return "density failed: " + ErrorWords(density.errorText, density.errorCode);
  }
  return "";
}

std::string VerificationWords(const Verification& verification) {
  if (verification.verified) return "verified";
  if (!verification.reportRead) return "not verified: the report could not be read";
  std::string words = "not verified:";
  bool first = true;
  for (const ComponentCheck& check : verification.checks) {
    if (check.matches) continue;
    words += first ? " " : "; ";
    first = false;
    words += std::string(ComponentName(check.component)) + " printer " +
             (check.reported ? VersionText(*check.reported) : std::string("?")) + ", image " +
             VersionText(check.image);
  }
  return words;
}

// Breaks `text` at blanks into lines of at most kSummaryWidth, the later ones indented; a word
// longer than a whole line is cut.
std::string Wrap(const std::string& text) {
  std::string out;
  std::string rest = text;
  std::string indent;
  for (;;) {
    std::size_t room = kSummaryWidth - indent.size();
    if (rest.size() <= room) {
      out += indent + rest + "\n";
      return out;
    }
    std::size_t cut = rest.rfind(' ', room);
    std::size_t next = cut;
    if (cut == std::string::npos || cut == 0) {
      cut = room;
      next = room;
    } else {
      next = cut + 1;
    }
    out += indent + rest.substr(0, cut) + "\n";
    rest = rest.substr(next);
    indent = kContinuation;
  }
}
}  // namespace

std::string DescribePrinter(const PrinterResult& result) {
  std::string line = "No" + std::to_string(result.number) + " [" + result.serial + "] " +
                     (result.board.empty() ? std::string("board unknown") : result.board) + ": ";
  switch (result.outcome) {
    case PrinterOutcome::kUpgraded:
      line += "upgraded " + SentWords(result.sent);
      break;
    case PrinterOutcome::kUpToDate:
      line += "up to date";
      break;
    case PrinterOutcome::kFailed:
      line += "failed at " + (result.failedStep.empty() ? std::string("?") : result.failedStep) +
              ": " + ErrorWords(result.errorText, result.errorCode);
      if (!result.sent.empty()) line += "; sent " + SentWords(result.sent);
      break;
    case PrinterOutcome::kNotReached:
      line += "not reached";
      break;
    case PrinterOutcome::kPassedOver:
      line += "passed over";
      break;
  }
  if (result.ready) line += *result.ready ? "; ready" : "; not ready";
  std::string density = DensityWords(result.density);
  if (!density.empty()) line += "; " + density;
  if (result.verification) line += "; " + VerificationWords(*result.verification);
  return Ascii(line);
}

std::string CountLine(const OutcomeCounts& counts) {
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

std::string FormatRunSummary(const std::vector<PrinterResult>& results) {
  std::string block = "----- Summary -----\n";
  for (const PrinterResult& result : results) block += Wrap(DescribePrinter(result));
  block += Wrap(CountLine(CountOutcomes(results)));
  return block;
}

}  // namespace vn
