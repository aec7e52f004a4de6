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

// A printer as every per-printer event names it: its place in the list and its serial.
struct PrinterId {
  unsigned number = 0;
  SerialBytes serial{};
};

// One configured image as the run measured it at the start.
struct ImageInfo {
  std::string slot;  // "USB", "MAIN_OLDPCB", "MAIN_NEWPCB", "DSP", "TABLE"
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;       // hexadecimal; empty when it could not be had
  std::string sha256Error;  // why not
  std::optional<FirmwareVersion> stamp;
  int stampError = 0;  // the stamp reader's code when there is no stamp
};

struct RunStartInfo {
  std::string settingsFile;
  std::vector<std::string> options;  // the command line's options
  bool forceDownload = false;
  std::uint32_t densityTarget = 0;
  std::vector<ImageInfo> images;  // configured slots only
};

struct DownloadInfo {
  Component component = Component::kUsb;
  std::string slot;
  std::string path;
  FirmwareVersion from;
  FirmwareVersion to;
  std::string sha256;
  std::uint64_t size = 0;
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
// `slot` names the image the decision looked at (for MAIN, the board's).
RecordEvent ComponentDecisionEvent(const PrinterId& printer, const ComponentDecision& decision,
                                   const std::string& slot);
// On the disk before Write returns: it must be there before the download begins.
RecordEvent DownloadAnnouncedEvent(const PrinterId& printer, const DownloadInfo& download);
RecordEvent DownloadFinishedEvent(const PrinterId& printer, const DownloadInfo& download,
                                  const TransferResult& outcome, std::uint32_t durationMs);
RecordEvent RewriteWaitEvent(const PrinterId& printer, Component component, std::uint32_t waitMs);
RecordEvent ReadinessEvent(const PrinterId& printer, const ReadyWait& wait);
RecordEvent DensityEvent(const PrinterId& printer, std::uint32_t target,
                         const DensityUpdate& density);
RecordEvent VerificationEvent(const PrinterId& printer, const Verification& verification);
RecordEvent PrinterOutcomeEvent(const PrinterRunResult& result);
// The run's last line, on the disk before Write returns.
RecordEvent RunEndEvent(const RunEndInfo& info, const std::vector<PrinterRunResult>& results);

}  // namespace vn
