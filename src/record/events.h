// The events of the run record, one builder each. The names and fields are described in
// doc/record.md; fleet queries depend on them, so a change raises kRecordFormatVersion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/record.h"
#include "upgrade/run_results.h"

namespace vn {

struct RunStartInfo {
  std::string settingsFile;
  std::vector<std::string> options;  // the command line's options
  bool forceDownload = false;
  std::uint32_t densityTarget = 0;
  std::vector<MeasuredImage> images;  // configured slots only, as measured at the start
};

struct RunEndInfo {
  std::string outcome;  // "completed", "failed", "interrupted"
  int exitStatus = 0;
  std::uint32_t durationMs = 0;
};

// A download announced in a run that never recorded its outcome.
struct UnfinishedDownload {
  std::string runId;
  std::string time;  // when it was announced
  std::string computer;
  std::string serial;
  std::string serialHex;
  std::string component;
};

RecordEvent RunStartEvent(const RunStartInfo& info);
RecordEvent UnfinishedDownloadNoticeEvent(const UnfinishedDownload& download);
RecordEvent PrintersListedEvent(const std::vector<SerialBytes>& serials);
RecordEvent PrinterEvent(const PrinterId& printer, const InstalledVersions& installed);
RecordEvent BoardEvent(const PrinterId& printer, Board board);
RecordEvent ComponentDecisionEvent(const PrinterId& printer, const ComponentDecision& decision);
// On the disk before Write returns: it must be there before the download begins.
RecordEvent DownloadAnnouncedEvent(const DownloadInfo& download);
RecordEvent DownloadFinishedEvent(const DownloadInfo& download, const TransferResult& outcome,
                                  std::uint32_t durationMs);
RecordEvent RewriteWaitEvent(const PrinterId& printer, Component component, std::uint32_t waitMs);
RecordEvent ReadinessEvent(const PrinterId& printer, const ReadyWait& wait);
RecordEvent DensityEvent(const PrinterId& printer, std::uint32_t target,
                         const DensityUpdate& density);
RecordEvent VerificationEvent(const PrinterId& printer, const Verification& verification);
RecordEvent PrinterOutcomeEvent(const PrinterRunResult& result);
// The run's last line, on the disk before Write returns.
RecordEvent RunEndEvent(const RunEndInfo& info, const std::vector<PrinterRunResult>& results);

}  // namespace vn
