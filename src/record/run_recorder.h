// The run record as the run goes: every event of the run becomes a line of the record. A line
// that cannot be written is said once on the console and ends the run at its next step, since a
// technician relies on the record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/result.h"
#include "record/events.h"
#include "record/record.h"
#include "seams/host.h"
#include "upgrade/run_results.h"

namespace vn {

class RunRecorder : public RunResults {
 public:
  RunRecorder(const Host& host, RecordWriter& writer);

  // Writes one line, or gives the console line that said the record cannot be written, now or
  // before: the first failure is said on the console, later lines are not tried.
  Result<void> Write(const RecordEvent& event);
  bool failed() const { return !failureLine_.empty(); }

  // The downloads an earlier run left unfinished, as the record showed them at the start. Each
  // printer on this bus that has some is told of once, just before its first step (or where
  // it is passed over), and the notice is recorded; those of printers not on the bus are
  // counted in one line after the listing.
  // `notice` gives the lines that tell of one of them.
  using NoticeText = std::function<std::string(const UnfinishedDownload&)>;
  void SetUnfinishedDownloads(std::vector<UnfinishedDownload> unfinished, NoticeText notice);

  void PrintersListed(std::span<const unsigned char> serials) override;
  void InstalledVersionsRead(const PrinterId& printer, const InstalledVersions& installed) override;
  void BoardIdentified(const PrinterId& printer, Board board) override;
  void ComponentDecided(const PrinterId& printer, const ComponentDecision& decision) override;
  void DownloadAnnounced(const DownloadInfo& download) override;
  std::optional<ShownError> DownloadRefused() override { return std::exchange(refused_, {}); }
  void DownloadFinished(const DownloadInfo& download, const TransferResult& result) override;
  void RewriteWait(const PrinterId& printer, Component component, std::uint32_t ms) override;
  void ReadinessEnded(const PrinterId& printer, const ReadyWait& wait) override;
  void DensityUpdated(const PrinterId& printer, std::uint32_t target,
                      const DensityUpdate& density) override;
  void ReportPrinted(const PrinterId& printer,
                     const std::optional<EngineInfoRecord>& record) override;
  void PrinterStarted(const PrinterId& printer) override;
  void PrinterPassedOver(const PrinterId& printer) override;
  void PrinterFinished(const PrinterId& printer, PrinterResult result,
                       const std::optional<Failure>& failure) override;
  void RunEnded(bool ok, const std::optional<Failure>& failure) override;

 private:
  void TellUnfinished(const SerialBytes& serial);
  // The one line of a record that failed, with what it means for the run.
  Result<void> Write(const RecordEvent& event, const char* consequence);
  // An event's line: a failure has been said and stops the run, the event goes on.
  void Note(const RecordEvent& event) { static_cast<void>(Write(event)); }

  const Host& host_;
  RecordWriter& writer_;
  std::vector<UnfinishedDownload> unfinished_;
  NoticeText notice_;
  std::string failureLine_;            // the line that said the record failed; empty until then
  std::optional<ShownError> refused_;  // the announcement at hand could not be kept
  bool running_ = false;               // from the printers' listing to the run's end
  std::uint32_t announcedAt_ = 0;      // tick count when the download at hand was announced
};

}  // namespace vn
