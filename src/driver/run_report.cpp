/*
 * Decides from the command line and the settings file's report switches whether a run keeps a
 * summary, a record, both or neither, and carries that choice through the run. ChooseReport builds
 * the ReportChoice, which RunReport then holds unchanged. Begin must come before events() is
 * handed to the run, because it creates the results object that events() returns; without it,
 * events() gives the empty none_. End comes last: it folds unverified printers and failed record
 * writes into the ending, prints the summary and writes the run's end.
 */
#include "driver/run_report.h"

#include "driver/exit_status.h"
#include "driver/site_guard.h"
#include "record/events.h"
#include "record/reader.h"
#include "record/record.h"
#include "record/run_recorder.h"
#include "upgrade/summary.h"

namespace vn {

// The words follow a fixed order, not the order typed, so two runs with the same options record
// the same list. --only repeats once per serial, and the values of --only and --record follow as
// separate words.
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

ReportChoice ChooseReport(const Options& options, const ReportSettings& fileReport,
                          const std::string& settingsFile) {
  ReportChoice choice;
  choice.optionWords = OptionWords(options);
  choice.settingsFile = settingsFile;
  // A plan or a check keeps summary false and no record file, so Begin and End do nothing for
  // them; optionWords and settingsFile are still filled.
  if (options.plan || options.check) return choice;
  choice.summary = options.summary || fileReport.summary;
  // The command line's --record overrides the file's RECORD, while the summary is on when either
  // of them asks for it.
  choice.recordFile = options.recordFile ? options.recordFile : fileReport.recordFile;
  return choice;
}

RunReport::RunReport(const Host& host, ReportChoice choice)
    : host_(host), choice_(std::move(choice)) {}

RunReport::~RunReport() = default;

DriverStep<> RunReport::Begin(const UpgradeSettings& settings, ImageSet& images) {
  // With neither a summary nor a record, results_ stays null: events() hands out none_, and End
  // returns the run's own ending.
  if (!choice_.summary && !choice_.recordFile) return {};
  startTick_ = host_.tickCount();
  if (!choice_.recordFile) {
    // Summary only: a plain RunResults collects the printers' outcomes without touching any file.
    results_ = std::make_unique<RunResults>();
    return {};
  }
  const std::string& path = *choice_.recordFile;
  if (DriverStep<> allowed = RecordFileAllowed(host_, path, settings, choice_.settingsFile);
      !allowed) {
    return allowed;
  }
  RecordScan earlier;
  // The earlier record is scanned before the writer opens the path. A scan failure ends the run
  // with kFailed before any printer is touched.
  const platform::Status scanned = ScanRecordFile(path, earlier);
  if (!scanned.ok()) {
    Print(host_, "%s\n", scanned.reason().c_str());
    return Fail(Ending::kFailed);
  }
  for (const std::string& warning : earlier.warnings) {
    Print(host_, "The record file %s: %s.\n", path.c_str(), warning.c_str());
  }
  writer_ = std::make_unique<RecordWriter>(MakeRunIdentity());
  RunStartInfo start;
  start.settingsFile = choice_.settingsFile;
  start.options = choice_.optionWords;
  start.forceDownload = settings.forceDownload == 1;
  start.densityTarget = settings.densityLami;
  // Hashing happens only on this record path, and only configured images go into the start event.
  HashImages(images);
  for (const MeasuredImage& image : images.images) {
    if (image.configured()) start.images.push_back(image);
  }
  auto recorder = std::make_unique<RunRecorder>(host_, *writer_);
  const platform::Status opened = writer_->Open(path);
  if (!opened.ok()) {
    Print(host_, "%s\n", opened.reason().c_str());
    return Fail(Ending::kFailed);
  }
  if (!recorder->Write(RunStartEvent(start))) return Fail(Ending::kFailed);
  // A download an earlier run announced and never finished: the printer may hold half an
  // image. Told once the printers are listed, for the printers on this bus, with the command
  // that sends the image again.
  recorder->SetUnfinishedDownloads(
      std::move(earlier.unfinished),
      [settingsFile = choice_.settingsFile, path](const UnfinishedDownload& download) {
        return UnfinishedDownloadNotice(download, settingsFile, path);
      });
  // recorder_ must be taken before the move into results_, since the unique_ptr is empty
  // afterwards.
  recorder_ = recorder.get();
  results_ = std::move(recorder);
  return {};
}

RunEvents& RunReport::events() {
  if (results_) return *results_;
  return none_;
}

Ending RunReport::End(bool runOk, bool interrupted) {
  // The record's last line must say what the process really ends with.
  if (!results_) return RunEnding(runOk, interrupted);
  // A summary-only run has no recorder, so its record counts as written.
  const bool recordWritten = recorder_ == nullptr || !recorder_->failed();
  Ending ending = RunEnding(runOk && results_->AllVerified() && recordWritten, interrupted);
  if (choice_.summary) {
    Print(host_, "%s", FormatRunSummary(results_->printers(), results_->runFailure()).c_str());
  }
  // The end line is skipped once a write has failed, so the record never closes with a line after
  // a gap.
  if (recorder_ != nullptr && recordWritten) {
    const char* outcome = ending == Ending::kInterrupted ? "interrupted"
                          : ending == Ending::kSucceeded ? "completed"
                                                         : "failed";
    // The unsigned subtraction keeps the span right across one wrap of the counter. For example, a
    // start of 4294967000 and an end of 704 give 1000 ms.
    RunEndInfo end{outcome, ExitStatus(ending), host_.tickCount() - startTick_};
    if (!recorder_->Write(RunEndEvent(end, results_->printers()))) {
      // A failed end line turns the ending into a failure, so the exit status shows that the
      // record is incomplete.
      ending = RunEnding(false, interrupted);
    }
  }
  return ending;
}

}  // namespace vn
