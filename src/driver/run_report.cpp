#include "driver/run_report.h"

#include "driver/exit_status.h"
#include "images/stamps.h"
#include "record/events.h"
#include "record/reader.h"
#include "record/record.h"
#include "record/run_recorder.h"
#include "upgrade/summary.h"

namespace vn {

namespace {

using StampReader = int (*)(const char* path, std::uint32_t* major, std::uint32_t* minor);

constexpr struct {
  ImageSlot UpgradeSettings::*slot;
  const char* name;
  StampReader readStamp;
} kImageSlots[] = {
    {&UpgradeSettings::usb, "USB", ReadUsbStamp},
    {&UpgradeSettings::mainOldPcb, "MAIN_OLDPCB", ReadMainStamp},
    {&UpgradeSettings::mainNewPcb, "MAIN_NEWPCB", ReadMainStamp},
    {&UpgradeSettings::dsp, "DSP", ReadDspStamp},
    {&UpgradeSettings::table, "TABLE", ReadTableStamp},
};

// Every configured image as it stands at the start: its size, hash and stamp.
std::vector<ImageInfo> MeasuredImages(const UpgradeSettings& settings) {
  std::vector<ImageInfo> images;
  for (const auto& row : kImageSlots) {
    const ImageSlot& slot = settings.*row.slot;
    if (IsNoFile(slot.path)) continue;
    ImageInfo image;
    image.slot = row.name;
    image.path = slot.path;
    image.size = slot.size;
    std::string reason;
    if (!FileSha256Hex(slot.path, image.sha256, reason)) image.sha256Error = reason;
    FirmwareVersion stamp;
    image.stampError = row.readStamp(slot.path, &stamp.major, &stamp.minor);
    if (image.stampError == 0) image.stamp = stamp;
    images.push_back(std::move(image));
  }
  return images;
}

// The lines that tell of a download an earlier run left unfinished.
std::string UnfinishedDownloadNotice(const UnfinishedDownload& download) {
  return "The record shows an unfinished download: " + download.component + " to printer [" +
         download.serial + "], announced " + download.time + " on " + download.computer +
         ". That printer may hold half an image.\n";
}

}  // namespace

std::vector<std::string> OptionWords(const Options& options) {
  std::vector<std::string> words;
  if (options.plan) words.push_back("--plan");
  if (options.keepGoing) words.push_back("--keep-going");
  for (const std::string& serial : options.only) {
    words.push_back("--only");
    words.push_back(serial);
  }
  if (options.summary) words.push_back("--summary");
  if (options.recordFile) {
    words.push_back("--record");
    words.push_back(*options.recordFile);
  }
  return words;
}

RunReport::RunReport(const Host& host, const Options& options)
    : RunReport(host, options, OptionWords(options)) {}

RunReport::RunReport(const Host& host, const Options& options, std::vector<std::string> optionWords)
    : host_(host), options_(options), optionWords_(std::move(optionWords)) {}

RunReport::~RunReport() = default;

bool RunReport::Begin(const UpgradeSettings& settings, const std::string& settingsFile) {
  if (!options_.summary && !options_.recordFile) return true;
  startTick_ = host_.tickCount();
  if (!options_.recordFile) {
    results_ = std::make_unique<RunResults>();
    return true;
  }
  const std::string& path = *options_.recordFile;
  RecordScan earlier;
  std::string reason;
  if (!ScanRecordFile(path, earlier, reason)) {
    Print(host_, "%s\n", reason.c_str());
    return false;
  }
  for (const std::string& warning : earlier.warnings) {
    Print(host_, "The record file %s: %s.\n", path.c_str(), warning.c_str());
  }
  writer_ = std::make_unique<RecordWriter>(MakeRunIdentity());
  RunStartInfo start;
  start.settingsFile = settingsFile;
  start.options = optionWords_;
  start.forceDownload = settings.forceDownload == 1;
  start.densityTarget = settings.densityLami;
  start.images = MeasuredImages(settings);
  auto recorder = std::make_unique<RunRecorder>(host_, *writer_, settings, start.images);
  if (!writer_->Open(path, reason)) {
    Print(host_, "%s\n", reason.c_str());
    return false;
  }
  if (!recorder->Write(RunStartEvent(start))) return false;
  // A download an earlier run announced and never finished: the printer may hold half an
  // image. Told once the printers are listed, for the printers on this bus.
  recorder->SetUnfinishedDownloads(std::move(earlier.unfinished), UnfinishedDownloadNotice);
  recorder_ = recorder.get();
  results_ = std::move(recorder);
  return true;
}

RunEvents& RunReport::events() {
  if (results_) return *results_;
  return none_;
}

int RunReport::End(bool runOk, bool interrupted) {
  // An interrupt decides the status whatever else happened: the record's last line must say
  // what the process really ends with.
  int status = interrupted ? kInterruptedStatus : runOk ? 0 : 1;
  if (!results_) return status;
  const bool recordWritten = recorder_ == nullptr || !recorder_->failed();
  if (status == 0 && !(results_->AllVerified() && recordWritten)) status = 1;
  if (options_.summary) {
    Print(host_, "%s", FormatRunSummary(results_->printers(), results_->runFailure()).c_str());
  }
  if (recorder_ != nullptr && recordWritten) {
    const char* outcome = interrupted ? "interrupted" : status == 0 ? "completed" : "failed";
    RunEndInfo end{outcome, status, host_.tickCount() - startTick_};
    if (!recorder_->Write(RunEndEvent(end, results_->printers())) && !interrupted) status = 1;
  }
  return status;
}

}  // namespace vn
