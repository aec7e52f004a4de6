/*
 * Gathers a run's events into one PrinterRunResult per listed printer and supplies the text and
 * counting helpers the summary uses. PrintersListed builds the entries from the listed serial
 * bytes, and each later event finds its printer's entry through At by number and fills one field.
 * ReportPrinted checks the report against `sent`, so a printer's downloads must be told before its
 * report. CountOutcomes and AllVerified read the finished records.
 */
#include "upgrade/run_results.h"

#include <cstdio>
#include <cstring>

#include "upgrade/verification.h"

namespace vn {

std::string FormatVersion(FirmwareVersion version) {
  char text[32];
  // Major 0x1A and minor 0x05 give "1A.05", and even two full unsigned values fit in 32 bytes.
  std::snprintf(text, sizeof text, "%02X.%02X", static_cast<unsigned>(version.major),
                static_cast<unsigned>(version.minor));
  return text;
}

std::string SerialText(const SerialBytes& serial) {
  const auto* begin = reinterpret_cast<const char*>(serial.data());
  // With no zero byte, the whole array is the serial.
  const void* zero = std::memchr(begin, 0, serial.size());
  const std::size_t length = zero == nullptr
                                 ? serial.size()
                                 : static_cast<std::size_t>(static_cast<const char*>(zero) - begin);
  return std::string(begin, length);
}

std::string FailedStepWords(const Failure& failure) {
  // Only the stamp and download steps put the component's name into their words.
  const std::string component = ComponentName(failure.component);
  switch (failure.step) {
    case FailedStep::kListPrinters:
      return "listing the printers";
    case FailedStep::kSelectPrinter:
      return "selecting the printer";
    case FailedStep::kInstalledVersions:
      return "reading the installed versions";
    case FailedStep::kStamp:
      return component + " image stamp";
    case FailedStep::kDownload:
      return component + " download";
    case FailedStep::kSelectForBoard:
      return "selecting the printer for the board";
    case FailedStep::kBoardRecord:
      return "reading the board";
    case FailedStep::kUnknownBoard:
      return "board identification";
    case FailedStep::kStopped:
      return "stop";
  }
  // Reached only for a step value outside the enumerators.
  return "?";
}

const char* OutcomeName(PrinterOutcome outcome) {
  switch (outcome) {
    case PrinterOutcome::kUpgraded:
      return "upgraded";
    case PrinterOutcome::kUpToDate:
      return "up_to_date";
    case PrinterOutcome::kFailed:
      return "failed";
    case PrinterOutcome::kNotReached:
      return "not_reached";
    case PrinterOutcome::kPassedOver:
      return "passed_over";
  }
  return "?";
}

OutcomeCounts CountOutcomes(const std::vector<PrinterRunResult>& results) {
  OutcomeCounts counts;
  for (const PrinterRunResult& result : results) {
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
    // These are counted only where the record exists, so a printer that was never sent anything
    // adds to neither count.
    if (result.readiness && !result.readiness->ready) ++counts.notReady;
    if (result.verification && !result.verification->verified) ++counts.notVerified;
  }
  return counts;
}

bool RunResults::AllVerified() const {
  for (const PrinterRunResult& printer : printers_) {
    // A printer without a verification, because nothing was sent or no report was printed, does
    // not count against the result. An empty list gives true.
    if (printer.verification && !printer.verification->verified) return false;
  }
  return true;
}

PrinterRunResult& RunResults::At(const PrinterId& printer) {
  // Every started printer was listed; a number past the list still gets a place of its own.
  if (printer.number > printers_.size()) printers_.resize(printer.number);
  PrinterRunResult& result = printers_[printer.number - 1];
  result.number = printer.number;
  result.serial = printer.serial;
  return result;
}

void RunResults::PrintersListed(std::span<const unsigned char> serials) {
  // A second listing starts over, and bytes after the last whole serial are ignored.
  printers_.clear();
  for (std::size_t at = 0; at + kPrinterSerialSize <= serials.size(); at += kPrinterSerialSize) {
    PrinterRunResult result;
    // Numbers start at 1 in list order, the same numbers the run gives each printer's id.
    result.number = static_cast<unsigned>(printers_.size() + 1);
    std::memcpy(result.serial.data(), &serials[at], kPrinterSerialSize);
    printers_.push_back(result);
  }
}

void RunResults::PrinterPassedOver(const PrinterId& printer) {
  At(printer).outcome = PrinterOutcome::kPassedOver;
}

void RunResults::PrinterStarted(const PrinterId& printer) {
  // This only makes sure the entry exists. Its outcome stays kNotReached until PrinterFinished.
  At(printer);
}

void RunResults::BoardIdentified(const PrinterId& printer, Board board) {
  At(printer).board = board;
}

void RunResults::DownloadFinished(const DownloadInfo& download, const TransferResult& result) {
  // Failed transfers are not recorded, so `sent` holds only completed images, including those sent
  // before a later failure.
  if (!result.ok()) return;
  At(download.printer).sent.push_back({download.component(), download.from, download.to});
}

void RunResults::ReadinessEnded(const PrinterId& printer, const ReadyWait& wait) {
  At(printer).readiness = wait;
}

void RunResults::DensityUpdated(const PrinterId& printer, std::uint32_t /*target*/,
                                const DensityUpdate& density) {
  At(printer).density = density;
}

void RunResults::ReportPrinted(const PrinterId& printer,
                               const std::optional<EngineInfoRecord>& record) {
  PrinterRunResult& result = At(printer);
  // An unreadable report passes a null record, which VerifySentComponents checks against what was
  // sent so far.
  result.verification = VerifySentComponents(result.sent, record ? &*record : nullptr);
}

void RunResults::PrinterFinished(const PrinterId& printer, PrinterResult result,
                                 const std::optional<Failure>& failure) {
  PrinterRunResult& finished = At(printer);
  switch (result) {
    case PrinterResult::kUpgraded:
      finished.outcome = PrinterOutcome::kUpgraded;
      break;
    case PrinterResult::kUpToDate:
      finished.outcome = PrinterOutcome::kUpToDate;
      break;
    case PrinterResult::kFailed:
      finished.outcome = PrinterOutcome::kFailed;
      finished.failure = failure;
      break;
  }
}

void RunResults::RunEnded(bool /*ok*/, const std::optional<Failure>& failure) {
  // `ok` is not kept. The failure is empty when no failure ended the run.
  runFailure_ = failure;
}

}  // namespace vn
