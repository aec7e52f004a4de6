#include "record/events.h"

#include <cstring>

namespace vn {

namespace {
using Json = nlohmann::ordered_json;

Json VersionOrNull(const std::optional<VersionPair>& version) {
  return version ? Json(VersionText(*version)) : Json(nullptr);
}

template <typename T>
Json ValueOrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

// The fields every per-printer event begins with.
RecordEvent PrinterEventBase(const char* name, const PrinterId& printer) {
  RecordEvent event{name, Json::object(), RecordDurability::kFlushed};
  event.fields["printer"] = printer.number;
  event.fields["serial"] = SerialText(printer.serial);
  event.fields["serial_hex"] = HexText(printer.serial.data(), printer.serial.size());
  return event;
}

const char* DecisionName(DecisionReason reason) {
  switch (reason) {
    case DecisionReason::kNewer:
    case DecisionReason::kForced:
      return "send";
    case DecisionReason::kSameVersion:
    case DecisionReason::kPrinterNewer:
      return "skip";
    case DecisionReason::kNoImage:
    case DecisionReason::kStampError:
      break;
  }
  return "none";
}

const char* ReasonName(DecisionReason reason) {
  switch (reason) {
    case DecisionReason::kNewer:
      return "newer";
    case DecisionReason::kForced:
      return "forced";
    case DecisionReason::kSameVersion:
      return "same_version";
    case DecisionReason::kPrinterNewer:
      return "printer_newer";
    case DecisionReason::kNoImage:
      return "no_image";
    case DecisionReason::kStampError:
      return "stamp_error";
  }
  return "?";
}

const char* DensityName(DensityResult result) {
  switch (result) {
    case DensityResult::kNotRun:
      return "not_run";
    case DensityResult::kKept:
      return "kept";
    case DensityResult::kRaised:
      return "raised";
    case DensityResult::kFailed:
      return "failed";
  }
  return "?";
}

Json SentList(const std::vector<SentComponent>& sent) {
  Json list = Json::array();
  for (const SentComponent& one : sent) {
    list.push_back(Json{{"component", ComponentName(one.component)},
                        {"from", VersionText(one.from)},
                        {"to", VersionText(one.to)}});
  }
  return list;
}
}  // namespace

std::string SerialText(const SerialBytes& serial) {
  const auto* begin = reinterpret_cast<const char*>(serial.data());
  const void* zero = std::memchr(begin, 0, serial.size());
  std::size_t length = zero == nullptr
                           ? serial.size()
                           : static_cast<std::size_t>(static_cast<const char*>(zero) - begin);
  return std::string(begin, length);
}

DecisionReason DecideComponent(VersionPair printer, VersionPair image, bool forced) {
  bool older =
      printer.major < image.major || (printer.major == image.major && printer.minor < image.minor);
  if (older) return DecisionReason::kNewer;
  if (forced) return DecisionReason::kForced;
  return printer == image ? DecisionReason::kSameVersion : DecisionReason::kPrinterNewer;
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

RecordEvent RunStartEvent(const RunStartInfo& info) {
  RecordEvent event{"run_start", Json::object(), RecordDurability::kFlushed};
  event.fields["settings_file"] = info.settingsFile;
  event.fields["options"] = info.options;
  event.fields["force_download"] = info.forceDownload;
  event.fields["density_target"] = info.densityTarget;
  Json images = Json::array();
  for (const ImageInfo& image : info.images) {
    images.push_back(
        Json{{"slot", image.slot},
             {"path", image.path},
             {"size", image.size},
             {"sha256", TextOrNull(image.sha256)},
             {"sha256_error", TextOrNull(image.sha256.empty() ? image.sha256Error : "")},
             {"stamp", VersionOrNull(image.stamp)},
             {"stamp_error", image.stamp ? Json(nullptr) : Json(image.stampError)}});
  }
  event.fields["images"] = std::move(images);
  return event;
}

RecordEvent UnfinishedDownloadNoticeEvent(const UnfinishedDownload& download) {
  RecordEvent event{"unfinished_download_notice", Json::object(), RecordDurability::kFlushed};
  event.fields["unfinished_run"] = download.runId;
  event.fields["announced_time"] = download.time;
  event.fields["announced_computer"] = download.computer;
  event.fields["serial"] = download.serial;
  event.fields["serial_hex"] = download.serialHex;
  event.fields["component"] = download.component;
  return event;
}

RecordEvent PrintersListedEvent(const std::vector<SerialBytes>& serials) {
  RecordEvent event{"printers_listed", Json::object(), RecordDurability::kFlushed};
  event.fields["count"] = serials.size();
  Json printers = Json::array();
  unsigned number = 0;
  for (const SerialBytes& serial : serials) {
    printers.push_back(Json{{"printer", ++number},
                            {"serial", SerialText(serial)},
                            {"serial_hex", HexText(serial.data(), serial.size())}});
  }
  event.fields["printers"] = std::move(printers);
  return event;
}

RecordEvent PrinterEvent(const PrinterId& printer, const InstalledVersions& installed) {
  RecordEvent event = PrinterEventBase("printer", printer);
  event.fields["installed"] = Json{{"USB", VersionText(installed.usb)},
                                   {"MAIN", VersionText(installed.main)},
                                   {"DSP", VersionText(installed.dsp)},
                                   {"TABLE", VersionText(installed.table)}};
  return event;
}

RecordEvent BoardEvent(const PrinterId& printer, const std::string& boardId,
                       const std::string& board) {
  RecordEvent event = PrinterEventBase("board", printer);
  event.fields["board_id"] = boardId;
  event.fields["board"] = TextOrNull(board);
  return event;
}

RecordEvent ComponentDecisionEvent(const PrinterId& printer, const ComponentDecision& decision) {
  RecordEvent event = PrinterEventBase("component_decision", printer);
  event.fields["component"] = ComponentName(decision.component);
  event.fields["image"] = TextOrNull(decision.slot);
  event.fields["decision"] = DecisionName(decision.reason);
  event.fields["reason"] = ReasonName(decision.reason);
  event.fields["printer_version"] = VersionText(decision.printerVersion);
  event.fields["image_version"] = VersionOrNull(decision.imageVersion);
  event.fields["stamp_error"] =
      decision.reason == DecisionReason::kStampError ? Json(decision.stampError) : Json(nullptr);
  return event;
}

RecordEvent DownloadAnnouncedEvent(const PrinterId& printer, const DownloadInfo& download) {
  RecordEvent event = PrinterEventBase("download_announced", printer);
  event.durability = RecordDurability::kOnDisk;
  event.fields["component"] = ComponentName(download.component);
  event.fields["image"] = download.slot;
  event.fields["path"] = download.path;
  event.fields["from"] = VersionText(download.from);
  event.fields["to"] = VersionText(download.to);
  event.fields["sha256"] = TextOrNull(download.sha256);
  event.fields["size"] = download.size;
  return event;
}

RecordEvent DownloadFinishedEvent(const PrinterId& printer, const DownloadInfo& download,
                                  const DownloadOutcome& outcome) {
  RecordEvent event = PrinterEventBase("download_finished", printer);
  event.fields["component"] = ComponentName(download.component);
  event.fields["image"] = download.slot;
  event.fields["result"] = outcome.ok ? "ok" : "failed";
  event.fields["bytes"] = outcome.bytes;
  event.fields["duration_ms"] = outcome.durationMs;
  event.fields["error_code"] = outcome.errorCode;
  event.fields["error_text"] = TextOrNull(outcome.errorText);
  return event;
}

RecordEvent RewriteWaitEvent(const PrinterId& printer, Component component, std::uint32_t waitMs) {
  RecordEvent event = PrinterEventBase("rewrite_wait", printer);
  event.fields["component"] = ComponentName(component);
  event.fields["wait_ms"] = waitMs;
  return event;
}

RecordEvent ReadinessEvent(const PrinterId& printer, bool ready,
                           std::optional<std::uint16_t> lastStatus, std::uint32_t waitedMs) {
  RecordEvent event = PrinterEventBase("readiness", printer);
  event.fields["ready"] = ready;
  event.fields["last_status"] = ValueOrNull(lastStatus);
  event.fields["waited_ms"] = waitedMs;
  return event;
}

RecordEvent DensityEvent(const PrinterId& printer, std::uint32_t target,
                         const DensityOutcome& density) {
  RecordEvent event = PrinterEventBase("density", printer);
  event.fields["target"] = target;
  event.fields["result"] = DensityName(density.result);
  event.fields["before"] = ValueOrNull(density.before);
  event.fields["after"] = ValueOrNull(density.after);
  event.fields["error_code"] = ValueOrNull(density.errorCode);
  event.fields["error_text"] = TextOrNull(density.errorText);
  return event;
}

RecordEvent VerificationEvent(const PrinterId& printer, const Verification& verification) {
  RecordEvent event = PrinterEventBase("verification", printer);
  event.fields["verified"] = verification.verified;
  event.fields["report_read"] = verification.reportRead;
  Json components = Json::array();
  for (const ComponentCheck& check : verification.checks) {
    components.push_back(Json{{"component", ComponentName(check.component)},
                              {"printer_version", VersionOrNull(check.reported)},
                              {"image_version", VersionText(check.image)},
                              {"match", check.matches}});
  }
  event.fields["components"] = std::move(components);
  return event;
}

RecordEvent PrinterOutcomeEvent(const PrinterId& printer, const PrinterResult& result) {
  RecordEvent event = PrinterEventBase("printer_outcome", printer);
  event.fields["outcome"] = OutcomeName(result.outcome);
  event.fields["board"] = TextOrNull(result.board);
  event.fields["sent"] = SentList(result.sent);
  bool failed = result.outcome == PrinterOutcome::kFailed;
  event.fields["failed_step"] = failed ? TextOrNull(result.failedStep) : Json(nullptr);
  event.fields["error_code"] = failed ? ValueOrNull(result.errorCode) : Json(nullptr);
  event.fields["error_text"] = failed ? TextOrNull(result.errorText) : Json(nullptr);
  event.fields["ready"] = ValueOrNull(result.ready);
  event.fields["density"] = DensityName(result.density.result);
  event.fields["verified"] =
      result.verification ? Json(result.verification->verified) : Json(nullptr);
  return event;
}

RecordEvent RunEndEvent(const RunEndInfo& info, const std::vector<PrinterResult>& results) {
  RecordEvent event{"run_end", Json::object(), RecordDurability::kOnDisk};
  event.fields["outcome"] = info.outcome;
  event.fields["exit_status"] = info.exitStatus;
  event.fields["duration_ms"] = info.durationMs;
  OutcomeCounts counts = CountOutcomes(results);
  event.fields["printers"] = Json{{"total", counts.total},
                                  {"upgraded", counts.upgraded},
                                  {"up_to_date", counts.upToDate},
                                  {"failed", counts.failed},
                                  {"not_reached", counts.notReached},
                                  {"passed_over", counts.passedOver},
                                  {"not_ready", counts.notReady},
                                  {"not_verified", counts.notVerified}};
  return event;
}

}  // namespace vn
