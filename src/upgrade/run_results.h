// What became of each printer in a run, gathered from the run's events into plain records that
// the summary and the run record present.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "upgrade/run_events.h"

namespace vn {

// "%02X.%02X", as the upgrade lines show versions.
std::string FormatVersion(FirmwareVersion version);

// The serial as the serial line shows it: the bytes before the first zero byte.
std::string SerialText(const SerialBytes& serial);

// The step a failure ended the run at, in words ("USB download", "board identification").
std::string FailedStepWords(const Failure& failure);

// One image sent to a printer: the printer's version before and the image's stamp.
struct SentComponent {
  Component component = Component::kUsb;
  FirmwareVersion from;
  FirmwareVersion to;
};

// One sent component held against what the printer reports afterwards.
struct ComponentCheck {
  Component component = Component::kUsb;
  std::optional<FirmwareVersion> reported;  // none when the report could not be read
  FirmwareVersion image;
  bool matches = false;
};

struct Verification {
  bool reportRead = false;
  bool verified = false;
  std::vector<ComponentCheck> checks;  // one per sent component, in the order sent
};

enum class PrinterOutcome { kUpgraded, kUpToDate, kFailed, kNotReached, kPassedOver };

// "upgraded", "up_to_date", "failed", "not_reached", "passed_over".
const char* OutcomeName(PrinterOutcome outcome);

struct PrinterRunResult {
  unsigned number = 0;  // its place in the list, from 1
  SerialBytes serial{};
  std::optional<Board> board;  // once identified
  PrinterOutcome outcome = PrinterOutcome::kNotReached;
  std::vector<SentComponent> sent;  // also those sent before a failure
  std::optional<Failure> failure;   // kFailed: the step and the error as the console showed it
  // After a download: the readiness wait, the density update and the verification report.
  std::optional<ReadyWait> readiness;
  std::optional<DensityUpdate> density;
  std::optional<Verification> verification;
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
OutcomeCounts CountOutcomes(const std::vector<PrinterRunResult>& results);

// Fills one PrinterRunResult per listed printer as the run tells what becomes of it; a printer
// the run never started stays not reached. Each printer's report is held against what it was
// sent (VerifySentComponents). Every event names its printer, so nothing else is kept.
class RunResults : public RunEvents {
 public:
  const std::vector<PrinterRunResult>& printers() const { return printers_; }
  // The failure that ended the run, once it has ended.
  const std::optional<Failure>& runFailure() const { return runFailure_; }
  // No printer that was sent something is left not verified.
  bool AllVerified() const;
  // The result of the printer `number` (from 1), once listed or started.
  const PrinterRunResult& printer(unsigned number) const { return printers_[number - 1]; }

  void PrintersListed(std::span<const unsigned char> serials) override;
  void PrinterPassedOver(const PrinterId& printer) override;
  void PrinterStarted(const PrinterId& printer) override;
  void BoardIdentified(const PrinterId& printer, Board board) override;
  void DownloadFinished(const DownloadInfo& download, const TransferResult& result) override;
  void ReadinessEnded(const PrinterId& printer, const ReadyWait& wait) override;
  void DensityUpdated(const PrinterId& printer, std::uint32_t target,
                      const DensityUpdate& density) override;
  void ReportPrinted(const PrinterId& printer,
                     const std::optional<EngineInfoRecord>& record) override;
  void PrinterFinished(const PrinterId& printer, PrinterResult result,
                       const std::optional<Failure>& failure) override;
  void RunEnded(bool ok, const std::optional<Failure>& failure) override;

 private:
  PrinterRunResult& At(const PrinterId& printer);
  std::vector<PrinterRunResult> printers_;
  std::optional<Failure> runFailure_;
};

}  // namespace vn
