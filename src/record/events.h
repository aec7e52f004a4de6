// The events of the run record, one builder each. The names and fields are described in
// doc/record.md; fleet queries depend on them, so a change raises kRecordFormatVersion.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/record.h"
#include "record/results.h"

namespace vn {

using SerialBytes = std::array<unsigned char, 8>;

// A printer as every per-printer event names it: its place in the list and its serial.
struct PrinterId {
  unsigned number = 0;
  SerialBytes serial{};
};

// The serial as the serial line shows it: the bytes before the first zero byte.
std::string SerialText(const SerialBytes& serial);

// One configured image as the run measured it at the start.
struct ImageInfo {
  std::string slot;  // "USB", "MAIN_OLDPCB", "MAIN_NEWPCB", "DSP", "TABLE"
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;       // hexadecimal; empty when it could not be had
  std::string sha256Error;  // why not
  std::optional<VersionPair> stamp;
  int stampError = 0;  // the stamp reader's code when there is no stamp
};

struct RunStartInfo {
  std::string settingsFile;
  std::vector<std::string> options;  // the command line's options as given
  bool forceDownload = false;
  std::uint32_t densityTarget = 0;
  std::vector<ImageInfo> images;  // configured slots only
};

struct InstalledVersions {
  VersionPair usb;
  VersionPair main;
  VersionPair dsp;
  VersionPair table;
};

enum class DecisionReason {
  kNewer,         // send: the image is newer
  kForced,        // send: downloads are forced
  kSameVersion,   // skip
  kPrinterNewer,  // skip
  kNoImage,       // no image configured for the component
  kStampError,    // the image's stamp could not be read
};

struct ComponentDecision {
  Component component = Component::kUsb;
  std::string slot;  // the image's slot (MAIN: the board's)
  DecisionReason reason = DecisionReason::kNoImage;
  VersionPair printerVersion;
  std::optional<VersionPair> imageVersion;
  int stampError = 0;
};

// The reason the run decides on for a component whose image stamp was read.
DecisionReason DecideComponent(VersionPair printer, VersionPair image, bool forced);

struct DownloadInfo {
  Component component = Component::kUsb;
  std::string slot;
  std::string path;
  VersionPair from;
  VersionPair to;
  std::string sha256;
  std::uint64_t size = 0;
};

struct DownloadOutcome {
  bool ok = false;
  std::uint64_t bytes = 0;  // bytes the printer took
  std::uint32_t durationMs = 0;
  int errorCode = 0;      // the link's error code; 0 when the link reported none
  std::string errorText;  // empty on success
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
// `boardId` is the name in the first program entry ("R7734100"); `board` as in PrinterResult.
RecordEvent BoardEvent(const PrinterId& printer, const std::string& boardId,
                       const std::string& board);
RecordEvent ComponentDecisionEvent(const PrinterId& printer, const ComponentDecision& decision);
// On the disk before Write returns: it must be there before the download begins.
RecordEvent DownloadAnnouncedEvent(const PrinterId& printer, const DownloadInfo& download);
RecordEvent DownloadFinishedEvent(const PrinterId& printer, const DownloadInfo& download,
                                  const DownloadOutcome& outcome);
RecordEvent RewriteWaitEvent(const PrinterId& printer, Component component, std::uint32_t waitMs);
RecordEvent ReadinessEvent(const PrinterId& printer, bool ready,
                           std::optional<std::uint16_t> lastStatus, std::uint32_t waitedMs);
RecordEvent DensityEvent(const PrinterId& printer, std::uint32_t target,
                         const DensityOutcome& density);
RecordEvent VerificationEvent(const PrinterId& printer, const Verification& verification);
RecordEvent PrinterOutcomeEvent(const PrinterId& printer, const PrinterResult& result);
// The run's last line, on the disk before Write returns.
RecordEvent RunEndEvent(const RunEndInfo& info, const std::vector<PrinterResult>& results);

// "upgraded", "up_to_date", "failed", "not_reached", "passed_over".
const char* OutcomeName(PrinterOutcome outcome);

}  // namespace vn
