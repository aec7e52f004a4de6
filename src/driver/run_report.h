// What --summary and --record add around a run: the record opened and the run's start written
// before any printer is touched, every event of the run on its way, and after the final pause
// the summary and the run's end. Without either option it does nothing at all: no output, no
// file, the run's own exit status.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/options.h"
#include "images/image_set.h"
#include "seams/host.h"
#include "settings/settings.h"
#include "upgrade/run_events.h"

namespace vn {

class RecordWriter;
class RunResults;
class RunRecorder;

class RunReport {
 public:
  RunReport(const Host& host, const Options& options);
  // `optionWords`: the options the record's start lists, when `options` holds more than the
  // command line gave (the settings file's [REPORT]).
  RunReport(const Host& host, const Options& options, std::vector<std::string> optionWords);
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // After the file list, before the link library is loaded: opens the record, finds the
  // downloads an earlier run left unfinished (told once the printers are listed), writes the
  // run's start. False after printing why
  // the record cannot be had: the run must not begin (status 1).
  // With a record the images are hashed into `images` first.
  bool Begin(const UpgradeSettings& settings, ImageSet& images, const std::string& settingsFile);

  // What the run tells its events to.
  RunEvents& events();

  // After the final pause, with what the run returned: prints the summary, writes the run's
  // end, and gives the exit status (1 also for a printer not verified or a record that could
  // not be written; 130 after an interrupt, which the record's end line says too).
  int End(bool runOk, bool interrupted = false);

 private:
  const Host& host_;
  const Options& options_;
  std::vector<std::string> optionWords_;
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
