// What --summary and --record add around a run: the record opened and the run's start written
// before any printer is touched, every event of the run on its way, and after the final pause
// the summary and the run's end. Without either option it does nothing at all: no output, no
// file, the run's own exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/exit_status.h"
#include "driver/options.h"
#include "images/image_set.h"
#include "seams/host.h"
#include "settings/settings.h"
#include "upgrade/run_events.h"

namespace vn {

class RecordWriter;
class RunResults;
class RunRecorder;

// What a run keeps about itself, decided once from the command line and the settings file.
struct ReportChoice {
  bool summary = false;                   // --summary, or the package's SUMMARY=1
  std::optional<std::string> recordFile;  // --record, or the package's RECORD
  std::vector<std::string> optionWords;   // the command line's options, as the record lists them
  std::string settingsFile;               // as the record's start names it
};

// The package's [REPORT] switches the record and the summary on for every run; the command
// line's --record names another file for this run. A plan sends nothing and prints its own
// overview: it keeps no summary or record (nor does a check).
ReportChoice ChooseReport(const Options& options, const ReportSettings& fileReport,
                          const std::string& settingsFile);

class RunReport {
 public:
  RunReport(const Host& host, ReportChoice choice);
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // After the file list, before the link library is loaded: opens the record, finds the
  // downloads an earlier run left unfinished (told once the printers are listed), writes the
  // run's start. When the record cannot be had, prints why and ends with kFailed: the run must
  // not begin. With a record the images are hashed into `images` first.
  DriverStep<> Begin(const UpgradeSettings& settings, ImageSet& images);

  // What the run tells its events to.
  RunEvents& events();

  // After the final pause, with what the run returned: prints the summary, writes the run's
  // end with the exit status the ending makes, and gives the ending (failed also for a printer
  // not verified or a record that could not be written; interrupted after an interrupt).
  Ending End(bool runOk, bool interrupted);

 private:
  const Host& host_;
  const ReportChoice choice_;
  std::unique_ptr<RecordWriter> writer_;
  std::unique_ptr<RunResults> results_;  // a RunRecorder with --record
  RunRecorder* recorder_ = nullptr;
  RunEvents none_;
  std::uint32_t startTick_ = 0;
};

struct UnfinishedDownload;

// The notice of a download that an earlier run announced and never finished, with the command
// that sends that printer its image again: the settings file as the command line named it,
// --only with the printer's serial, --force, and the same record.
std::string UnfinishedDownloadNotice(const UnfinishedDownload& download,
                                     const std::string& settingsFile,
                                     const std::string& recordFile);

// The options as the record's start lists them.
std::vector<std::string> OptionWords(const Options& options);

}  // namespace vn
