#include "upgrade/run_results.h"

#include <cstdio>
#include <cstring>

#include "upgrade/verification.h"

namespace vn {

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
  return "?";
}

const char* BoardName(Board board) {
  return board == Board::kOldPcb ? "old PCB" : "new PCB";
}

std::string FormatVersion(FirmwareVersion version) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X.%02X", static_cast<unsigned>(version.major),
                static_cast<unsigned>(version.minor));
  return text;
}

std::string SerialText(const SerialBytes& serial) {
  const auto* begin = reinterpret_cast<const char*>(serial.data());
  const void* zero = std::memchr(begin, 0, serial.size());
  const std::size_t length = zero == nullptr
                                 ? serial.size()
                                 : static_cast<std::size_t>(static_cast<const char*>(zero) - begin);
  return std::string(begin, length);
}

std::string FailedStepWords(const Failure& failure) {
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
    if (result.readiness && !result.readiness->ready) ++counts.notReady;
    if (result.verification && !result.verification->verified) ++counts.notVerified;
  }
  return counts;
}

bool RunResults::AllVerified() const {
  for (const PrinterRunResult& printer : printers_) {
    if (printer.verification && !printer.verification->verified) return false;
  }
  return true;
}

PrinterRunResult& RunResults::At(unsigned number) {
  // Every started printer was listed; a number past the list still gets a place of its own.
  if (number > printers_.size()) printers_.resize(number);
  PrinterRunResult& result = printers_[number - 1];
  result.number = number;
  return result;
}

PrinterRunResult* RunResults::Current() {
  return current_ == 0 ? nullptr : &printers_[current_ - 1];
}

void RunResults::PrintersListed(std::span<const unsigned char> serials) {
  printers_.clear();
  for (std::size_t at = 0; at + kPrinterSerialSize <= serials.size(); at += kPrinterSerialSize) {
    PrinterRunResult result;
    result.number = static_cast<unsigned>(printers_.size() + 1);
    std::memcpy(result.serial.data(), &serials[at], kPrinterSerialSize);
    printers_.push_back(result);
  }
}

void RunResults::PrinterPassedOver(unsigned number) {
  At(number).outcome = PrinterOutcome::kPassedOver;
}

void RunResults::PrinterStarted(unsigned number, std::span<const unsigned char, 8> serial) {
  PrinterRunResult& result = At(number);
  std::memcpy(result.serial.data(), serial.data(), kPrinterSerialSize);
  current_ = number;
  decisions_ = {};
}

void RunResults::BoardIdentified(Board board) {
  if (PrinterRunResult* printer = Current()) printer->board = board;
}

void RunResults::ComponentDecided(const ComponentDecision& decision) {
  decisions_[static_cast<std::size_t>(decision.component)] = decision;
}

void RunResults::DownloadFinished(Component component, const TransferResult& result) {
  PrinterRunResult* printer = Current();
  const std::optional<ComponentDecision>& decision = LastDecision(component);
  if (printer == nullptr || !result.ok || !decision) return;
  printer->sent.push_back({component, decision->installed, decision->image.version});
}

void RunResults::ReadinessEnded(const ReadyWait& wait) {
  if (PrinterRunResult* printer = Current()) printer->readiness = wait;
}

void RunResults::DensityUpdated(const DensityUpdate& density) {
  if (PrinterRunResult* printer = Current()) printer->density = density;
}

void RunResults::ReportPrinted(const std::optional<EngineInfoRecord>& record) {
  if (PrinterRunResult* printer = Current()) {
    printer->verification = VerifySentComponents(printer->sent, record ? &*record : nullptr);
  }
}

void RunResults::PrinterFinished(unsigned number, PrinterResult result,
                                 const std::optional<Failure>& failure) {
  PrinterRunResult& printer = At(number);
  switch (result) {
    case PrinterResult::kUpgraded:
      printer.outcome = PrinterOutcome::kUpgraded;
      break;
    case PrinterResult::kUpToDate:
      printer.outcome = PrinterOutcome::kUpToDate;
      break;
    case PrinterResult::kFailed:
      printer.outcome = PrinterOutcome::kFailed;
      printer.failure = failure;
      break;
  }
  current_ = 0;
}

void RunResults::RunEnded(bool /*ok*/, const std::optional<Failure>& failure) {
  runFailure_ = failure;
}

}  // namespace vn
