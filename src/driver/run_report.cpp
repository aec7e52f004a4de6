#include "driver/run_report.h"

#include "driver/exit_status.h"
#include "driver/site_guard.h"
#include "record/events.h"
#include "record/reader.h"
#include "record/record.h"
#include "record/run_recorder.h"
#include "upgrade/summary.h"

namespace vn {

std::vector<std::string> OptionWords(const Options& options) {
  std::vector<std::string> words;
  if (options.plan) words.push_back("--plan");
  if (options.keepGoing) words.push_back("--keep-going");
  for (const std::string& serial : options.only) {
    words.push_back("--only");
    words.push_back(serial);
  }
  if (options.summary) words.push_back("--summary");
  if (options.force) words.push_back("--force");
  if (options.onBattery) words.push_back("--on-battery");
  if (options.recordFile) {
    words.push_back("--record");
    words.push_back(*options.recordFile);
  }
  return words;
}

namespace {

// A command-line word as cmd.exe and a shell both take it whole.
std::string CommandWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"&|<>^%'") == std::string::npos) return word;
  return "\"" + word + "\"";
}

}  // namespace

std::string UnfinishedDownloadNotice(const UnfinishedDownload& download,
                                     const std::string& settingsFile,
                                     const std::string& recordFile) {
  return "The record shows an unfinished download: " + download.component + " to printer [" +
         download.serial + "], announced " + download.time + " on " + download.computer +
         ". That printer may hold half an image.\n" + "  Send the image again with: vn818fw " +
         CommandWord(settingsFile) + " --only " + CommandWord(download.serial) +
         " --force --record " + CommandWord(recordFile) + "\n";
}

RunReport::RunReport(const Host& host, const Options& options)
    : RunReport(host, options, OptionWords(options)) {}

RunReport::RunReport(const Host& host, const Options& options, std::vector<std::string> optionWords)
    : host_(host), options_(options), optionWords_(std::move(optionWords)) {}

RunReport::~RunReport() = default;

bool RunReport::Begin(const UpgradeSettings& settings, ImageSet& images,
                      const std::string& settingsFile) {
  if (!options_.summary && !options_.recordFile) return true;
  startTick_ = host_.tickCount();
  if (!options_.recordFile) {
    results_ = std::make_unique<RunResults>();
    return true;
  }
  const std::string& path = *options_.recordFile;
  if (!RecordFileAllowed(host_, path, settings, settingsFile)) return false;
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
  HashImages(images);
  for (const MeasuredImage& image : images.images) {
    if (image.configured()) start.images.push_back(image);
  }
  auto recorder = std::make_unique<RunRecorder>(host_, *writer_);
  if (!writer_->Open(path, reason)) {
    Print(host_, "%s\n", reason.c_str());
    return false;
  }
  if (!recorder->Write(RunStartEvent(start))) return false;
  // A download an earlier run announced and never finished: the printer may hold half an
  // image. Told once the printers are listed, for the printers on this bus, with the command
  // that sends the image again.
  recorder->SetUnfinishedDownloads(std::move(earlier.unfinished),
                                   [settingsFile = options_.settingsFile.value_or(settingsFile),
                                    path](const UnfinishedDownload& download) {
                                     return UnfinishedDownloadNotice(download, settingsFile, path);
                                   });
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
