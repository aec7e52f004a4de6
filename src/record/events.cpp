/*
 * Builds each event of the run record as a RecordEvent: a name, a JSON object of fields, and how
 * durable its write must be. The fields use ordered_json, so they appear in the order each builder
 * sets them. Every per-printer event starts from PrinterEventBase, which puts the printer number,
 * serial text and serial hex first. Values that are absent or empty become JSON null through the
 * small helpers, never an empty string or zero. All events are kFlushed except download_announced
 * and run_end, which are kOnDisk.
 */
#include "record/events.h"

#include <cstring>

namespace vn {

namespace {
using Json = nlohmann::ordered_json;

// An absent version becomes null; a present one becomes its FormatVersion text, such as the
// verification's printer_version when the report gave none.
Json VersionOrNull(const std::optional<FirmwareVersion>& version) {
  return version ? Json(FormatVersion(*version)) : Json(nullptr);
}

// The same rule for any optional value, used for the readiness wait's last status, which is unset
// when the printer could not be opened or selected.
template <typename T>
Json ValueOrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// An empty text counts as absent and is written as null, so a missing hash or error text never
// appears as "".
Json TextOrNull(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

// The fields every per-printer event begins with.
RecordEvent PrinterEventBase(const char* name, const PrinterId& printer) {
  // The base is kFlushed; a builder that needs the write on the disk raises the durability
  // afterwards, as DownloadAnnouncedEvent does.
  RecordEvent event{name, Json::object(), RecordDurability::kFlushed};
  event.fields["printer"] = printer.number;
  event.fields["serial"] = SerialText(printer.serial);
  event.fields["serial_hex"] = HexText(printer.serial.data(), printer.serial.size());
  return event;
}

// Both send decisions give "send" and both skip decisions give "skip". kNoImage, kStampUnreadable
// and any value outside the enumerators give "none"; ReasonName tells them apart.
const char* DecisionName(Decision decision) {
  switch (decision) {
    case Decision::kSendNewer:
    case Decision::kSendForced:
      return "send";
    case Decision::kSkipSame:
    case Decision::kSkipPrinterNewer:
      return "skip";
    case Decision::kNoImage:
    case Decision::kStampUnreadable:
      break;
  }
  return "none";
}

// Each decision has its own reason word; "?" is reached only for a value outside the enumerators.
const char* ReasonName(Decision decision) {
  switch (decision) {
    case Decision::kSendNewer:
      return "newer";
    case Decision::kSendForced:
      return "forced";
    case Decision::kSkipSame:
      return "same_version";
    case Decision::kSkipPrinterNewer:
      return "printer_newer";
    case Decision::kNoImage:
      return "no_image";
    case Decision::kStampUnreadable:
      return "stamp_error";
  }
  return "?";
}

// "not_run" means no density update was attempted. The three failing outcomes share "failed", and
// DensityEvent's error fields say which failure it was.
const char* DensityName(const std::optional<DensityUpdate>& density) {
  if (!density) return "not_run";
  switch (density->outcome) {
    case DensityOutcome::kKept:
      return "kept";
    case DensityOutcome::kRaised:
      return "raised";
    case DensityOutcome::kNotReached:
    case DensityOutcome::kReadFailed:
    case DensityOutcome::kWriteFailed:
      break;
  }
  return "failed";
}

// kOldPcb gives the first id; every other board gives the second.
const char* BoardId(Board board) {
  return board == Board::kOldPcb ? "R6518200" : "R7734100";
}

// One object per sent component, in the order of `sent`, with both versions as FormatVersion text.
Json SentList(const std::vector<SentComponent>& sent) {
  Json list = Json::array();
  for (const SentComponent& one : sent) {
    list.push_back(Json{{"component", ComponentName(one.component)},
                        {"from", FormatVersion(one.from)},
                        {"to", FormatVersion(one.to)}});
  }
  return list;
}
}  // namespace

RecordEvent RunStartEvent(const RunStartInfo& info) {
  RecordEvent event{"run_start", Json::object(), RecordDurability::kFlushed};
  event.fields["settings_file"] = info.settingsFile;
  event.fields["options"] = info.options;
  event.fields["force_download"] = info.forceDownload;
  event.fields["density_target"] = info.densityTarget;
  Json images = Json::array();
  for (const MeasuredImage& image : info.images) {
    // A stamp error of 0 means the stamp was read. Exactly one of stamp and stamp_error is then
    // non-null. sha256_error is filled only when no hash was computed: with a hash it becomes ""
    // and so null.
    const bool stamped = image.stamp.error == 0;
    images.push_back(
        Json{{"slot", SlotName(image.slot)},
             {"path", image.path},
             {"size", image.size},
             {"sha256", TextOrNull(image.sha256)},
             {"sha256_error", TextOrNull(image.sha256.empty() ? image.sha256Error : "")},
             {"stamp", stamped ? Json(FormatVersion(image.stamp.version)) : Json(nullptr)},
             {"stamp_error", stamped ? Json(nullptr) : Json(image.stamp.error)}});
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
  // The count always equals the length of the printers list built below.
  event.fields["count"] = serials.size();
  Json printers = Json::array();
  unsigned number = 0;
  for (const SerialBytes& serial : serials) {
    // Printers are numbered from 1 in the listed order, the same numbering PrinterId carries in
    // the later per-printer events.
    printers.push_back(Json{{"printer", ++number},
                            {"serial", SerialText(serial)},
                            {"serial_hex", HexText(serial.data(), serial.size())}});
  }
  event.fields["printers"] = std::move(printers);
  return event;
}

RecordEvent PrinterEvent(const PrinterId& printer, const InstalledVersions& installed) {
  RecordEvent event = PrinterEventBase("printer", printer);
  // The keys are written USB, MAIN, DSP, TABLE, and ordered_json keeps that order in the line.
  event.fields["installed"] = Json{{"USB", FormatVersion(installed.usb)},
                                   {"MAIN", FormatVersion(installed.main)},
                                   {"DSP", FormatVersion(installed.dsp)},
                                   {"TABLE", FormatVersion(installed.table)}};
  return event;
}

RecordEvent BoardEvent(const PrinterId& printer, Board board) {
  RecordEvent event = PrinterEventBase("board", printer);
  event.fields["board_id"] = BoardId(board);
  event.fields["board"] = BoardName(board);
  return event;
}

RecordEvent ComponentDecisionEvent(const PrinterId& printer, const ComponentDecision& decision) {
  RecordEvent event = PrinterEventBase("component_decision", printer);
  // A version is reported only for a configured slot whose stamp read without error. An
  // unconfigured slot also makes "image" null.
  const bool stamped = decision.image.configured && decision.image.error == 0;
  event.fields["component"] = ComponentName(decision.component);
  event.fields["image"] = decision.image.configured ? Json(SlotName(decision.slot)) : Json(nullptr);
  event.fields["decision"] = DecisionName(decision.decision);
  event.fields["reason"] = ReasonName(decision.decision);
  event.fields["printer_version"] = FormatVersion(decision.installed);
  event.fields["image_version"] =
      stamped ? Json(FormatVersion(decision.image.version)) : Json(nullptr);
  // stamp_error is set only for the kStampUnreadable decision, even if image.error is non-zero
  // under another decision.
  event.fields["stamp_error"] =
      decision.decision == Decision::kStampUnreadable ? Json(decision.image.error) : Json(nullptr);
  return event;
}

RecordEvent DownloadAnnouncedEvent(const DownloadInfo& download) {
  RecordEvent event = PrinterEventBase("download_announced", download.printer);
  // This overrides the base's kFlushed.
  event.durability = RecordDurability::kOnDisk;
  event.fields["component"] = ComponentName(download.component());
  // image is dereferenced without a check, so every DownloadInfo passed here must carry an image.
  event.fields["image"] = SlotName(download.image->slot);
  event.fields["path"] = download.image->path;
  event.fields["from"] = FormatVersion(download.from);
  event.fields["to"] = FormatVersion(download.to);
  event.fields["sha256"] = TextOrNull(download.image->sha256);
  event.fields["size"] = download.image->size;
  return event;
}

RecordEvent DownloadFinishedEvent(const DownloadInfo& download, const TransferResult& outcome,
                                  std::uint32_t durationMs) {
  RecordEvent event = PrinterEventBase("download_finished", download.printer);
  event.fields["component"] = ComponentName(download.component());
  event.fields["image"] = SlotName(download.image->slot);
  event.fields["result"] = outcome.ok() ? "ok" : "failed";
  event.fields["bytes"] = outcome.sent;
  event.fields["duration_ms"] = durationMs;
  // Unlike the other events, a success writes error_code 0, not null; error_text is still null.
  event.fields["error_code"] = outcome.ok() ? 0 : outcome.failure().code;
  event.fields["error_text"] = outcome.ok() ? Json(nullptr) : TextOrNull(outcome.failure().text);
  return event;
}

RecordEvent RewriteWaitEvent(const PrinterId& printer, Component component, std::uint32_t waitMs) {
  RecordEvent event = PrinterEventBase("rewrite_wait", printer);
  event.fields["component"] = ComponentName(component);
  event.fields["wait_ms"] = waitMs;
  return event;
}

RecordEvent ReadinessEvent(const PrinterId& printer, const ReadyWait& wait) {
  RecordEvent event = PrinterEventBase("readiness", printer);
  event.fields["ready"] = wait.ready;
  event.fields["last_status"] = ValueOrNull(wait.lastStatus);
  // A failure is known only by its text: with no text, both error fields are null and the code is
  // not written.
  event.fields["error_code"] = wait.failure.text.empty() ? Json(nullptr) : Json(wait.failure.code);
  event.fields["error_text"] = TextOrNull(wait.failure.text);
  return event;
}

RecordEvent DensityEvent(const PrinterId& printer, std::uint32_t target,
                         const DensityUpdate& density) {
  RecordEvent event = PrinterEventBase("density", printer);
  const bool failed = !density.ok();
  // The before value exists for kKept, kRaised and kWriteFailed. For example, kWriteFailed writes
  // before and leaves after null, while kReadFailed leaves both null.
  const bool read = density.outcome != DensityOutcome::kNotReached &&
                    density.outcome != DensityOutcome::kReadFailed;
  event.fields["target"] = target;
  event.fields["result"] = DensityName(density);
  event.fields["before"] = read ? Json(density.before) : Json(nullptr);
  event.fields["after"] =
      density.outcome == DensityOutcome::kRaised ? Json(density.after) : Json(nullptr);
  // An error code is written only for a failed update that also has a text, so a failure without a
  // stated reason gives null code and null text.
  event.fields["error_code"] =
      failed && !density.failure.text.empty() ? Json(density.failure.code) : Json(nullptr);
  event.fields["error_text"] = failed ? TextOrNull(density.failure.text) : Json(nullptr);
  return event;
}

RecordEvent VerificationEvent(const PrinterId& printer, const Verification& verification) {
  RecordEvent event = PrinterEventBase("verification", printer);
  event.fields["verified"] = verification.verified;
  event.fields["report_read"] = verification.reportRead;
  Json components = Json::array();
  // One entry per check in the verification's order. The image version is always present; the
  // printer's may be null when the report did not give it.
  for (const ComponentCheck& check : verification.checks) {
    components.push_back(Json{{"component", ComponentName(check.component)},
                              {"printer_version", VersionOrNull(check.reported)},
                              {"image_version", FormatVersion(check.image)},
                              {"match", check.matches}});
  }
  event.fields["components"] = std::move(components);
  return event;
}

RecordEvent PrinterOutcomeEvent(const PrinterRunResult& result) {
  // The result carries the number and serial separately, so the base's PrinterId is rebuilt from
  // them.
  RecordEvent event = PrinterEventBase("printer_outcome", PrinterId{result.number, result.serial});
  event.fields["outcome"] = OutcomeName(result.outcome);
  event.fields["board"] = result.board ? Json(BoardName(*result.board)) : Json(nullptr);
  event.fields["sent"] = SentList(result.sent);
  const std::optional<Failure>& failure = result.failure;
  event.fields["failed_step"] = failure ? Json(FailedStepWords(*failure)) : Json(nullptr);
  event.fields["error_code"] = failure ? Json(failure->shown.code) : Json(nullptr);
  event.fields["error_text"] = failure ? TextOrNull(failure->shown.text) : Json(nullptr);
  // A null ready or verified means that step never ran for this printer, which differs from false.
  event.fields["ready"] = result.readiness ? Json(result.readiness->ready) : Json(nullptr);
  event.fields["density"] = DensityName(result.density);
  event.fields["verified"] =
      result.verification ? Json(result.verification->verified) : Json(nullptr);
  return event;
}

RecordEvent RunEndEvent(const RunEndInfo& info, const std::vector<PrinterRunResult>& results) {
  // run_end is built directly, not from the base, and is kOnDisk from the start.
  RecordEvent event{"run_end", Json::object(), RecordDurability::kOnDisk};
  event.fields["outcome"] = info.outcome;
  event.fields["exit_status"] = info.exitStatus;
  event.fields["duration_ms"] = info.durationMs;
  // The counts are derived from the per-printer results passed in, not from fields of RunEndInfo.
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
