// The run record as the run goes: every event of the run becomes a line of the record. A line
// that cannot be written is said once on the console and ends the run at its next step, since a
// technician relies on the record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "record/events.h"
#include "record/record.h"
#include "seams/host.h"
#include "settings/settings.h"
#include "upgrade/run_results.h"

namespace vn {

// "USB", "MAIN_OLDPCB", "MAIN_NEWPCB", "DSP", "TABLE": the settings file's section of a slot.
const char* SlotName(Component component, Board board);

class RunRecorder : public RunResults {
 public:
  // `images` as the run's start recorded them; downloads name their image's hash from there.
  RunRecorder(const Host& host, RecordWriter& writer, const UpgradeSettings& settings,
              std::vector<ImageInfo> images);

  // Writes one line. False when the record cannot be written, now or before: the first failure
  // is said on the console, later lines are not tried.
  bool Write(const RecordEvent& event);
  bool failed() const { return failed_; }

  // The downloads an earlier run left unfinished, as the record showed them at the start. Each
  // printer on this bus that has some is told of once, just before its first step (or where
  // it is passed over), and the notice is recorded; those of printers not on the bus are
  // counted in one line after the listing.
  // `notice` gives the lines that tell of one of them.
  using NoticeText = std::function<std::string(const UnfinishedDownload&)>;
  void SetUnfinishedDownloads(std::vector<UnfinishedDownload> unfinished, NoticeText notice);

  void PrintersListed(std::span<const unsigned char> serials) override;
  void InstalledVersionsRead(const InstalledVersions& installed) override;
  void BoardIdentified(Board board) override;
  void ComponentDecided(const ComponentDecision& decision) override;
  void DownloadAnnounced(Component component, std::uint32_t size) override;
  void DownloadFinished(Component component, const TransferResult& result) override;
  void RewriteWait(Component component, std::uint32_t ms) override;
  void ReadinessEnded(const ReadyWait& wait) override;
  void DensityUpdated(const DensityUpdate& density) override;
  void ReportPrinted(const std::optional<EngineInfoRecord>& record) override;
  void PrinterStarted(unsigned number, std::span<const unsigned char, 8> serial) override;
  void PrinterPassedOver(unsigned number) override;
  void PrinterFinished(unsigned number, PrinterResult result,
                       const std::optional<Failure>& failure) override;
  void RunEnded(bool ok, const std::optional<Failure>& failure) override;
  bool StopRequested() const override { return failed_; }

 private:
  PrinterId Id();
  void TellUnfinished(const SerialBytes& serial);
  DownloadInfo Download(Component component, std::uint32_t size);

  const Host& host_;
  RecordWriter& writer_;
  const UpgradeSettings& settings_;
  std::vector<ImageInfo> images_;
  std::vector<UnfinishedDownload> unfinished_;
  NoticeText notice_;
  bool failed_ = false;
  bool running_ = false;           // from the printers' listing to the run's end
  std::uint32_t announcedAt_ = 0;  // tick count when the download at hand was announced
};

}  // namespace vn
