#include "driver/run_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "driver/options.h"
#include "driver/run_report.h"
#include "driver/site_guard.h"
#include "images/image_file.h"
#include "images/image_set.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "upgrade/check.h"
#include "upgrade/plan.h"
#include "upgrade/sequence.h"

namespace vn {

namespace {

constexpr const char* kNameTooLong = "The settings file name is too long.\n";

}  // namespace

bool GetDirectoryPart(char* dest, const char* path) {
  dest[0] = '\0';
  if (path == nullptr) return true;
  const char* backslash = std::strrchr(path, '\\');
  if (backslash == nullptr) return true;
  std::size_t length = static_cast<std::size_t>(backslash - path) + 1;
  if (length > static_cast<std::size_t>(kPathSize - 1)) return false;
  std::memcpy(dest, path, length);
  dest[length] = '\0';
  return true;
}

namespace {

// The settings file name of the command line (259 characters at most): on the Windows 9x
// family behind the program's folder, which is printed first.
DriverStep<std::string> ComposeSettingsName(const Host& host, const char* program,
                                            const char* argument) {
  char name[kPathSize] = "";
  bool nameFits = true;
  if (!host.isNtPlatform()) {
    nameFits = GetDirectoryPart(name, program);
    Print(host, "PATH = %s\n", name);
  }
  if (argument == nullptr) return std::string(name);
  const std::size_t prefix = std::strlen(name);
  const std::size_t length = std::strlen(argument);
  if (!nameFits || prefix + length > static_cast<std::size_t>(kPathSize - 1)) {
    Print(host, "%s", kNameTooLong);
    return Fail(Ending::kFailed);
  }
  return std::string(name) + argument;
}

// Measures every configured image once (its size and stamp); fails on the first size in the
// list that cannot be had.
DriverStep<ImageSet> MeasureImageSet(const Host& host, const UpgradeSettings& settings) {
  ImageSet images = MeasureImages(settings);
  for (const SlotId slot : kSlotIds) {
    const MeasuredImage& image = images[slot];
    if (!image.configured() || !image.sizeError) continue;
    if (*image.sizeError == ImageSizeError::kCannotOpen) Print(host, "File Data Open Error \n ");
    Print(host, "%s file size error.\n", SlotSizeName(slot));
    return Fail(Ending::kFailed);
  }
  return images;
}

// True when an option that changes a run was given.
bool AnyRunOption(const Options& options) {
  return options.plan || options.check || options.keepGoing || !options.only.empty() ||
         options.summary || options.recordFile.has_value() || options.force || options.onBattery;
}

// The plan's link table: a write is a fault of the plan's logic, and must never reach a
// printer, so it ends the process at once.
LinkApi PlanLink(const Host& host, LinkApi link) {
  return WithoutWriteOperations(std::move(link), [&host](const char* operation) {
    if (host.writeError) {
      host.writeError(std::string("vn818fw: internal fault: the plan called ") + operation + "\n");
    }
    std::abort();
  });
}

}  // namespace

namespace {

// Answers a command line that asks for no run (help, version, a wrong one). Empty when there
// is a run to make.
std::optional<Ending> AnswerWithoutRun(const Host& host, const ParsedCommand& command) {
  switch (command.action) {
    case CommandAction::kHelp:
    case CommandAction::kVersion:
      host.write(command.text);
      return Ending::kSucceeded;
    case CommandAction::kError:
      host.writeError(command.text);
      return Ending::kCommandLine;
    case CommandAction::kRun:
      break;
  }
  if (!command.options.settingsFile && AnyRunOption(command.options)) {
    host.writeError("vn818fw: no settings file given; see vn818fw --help\n");
    return Ending::kCommandLine;
  }
  return std::nullopt;
}

// Fills the run's `settings` from the settings file `name`; gives the file's full name.
DriverStep<std::string> ReadSettingsFile(const Host& host, const char* name,
                                         UpgradeSettings& settings) {
  // A settings file that cannot be read must not pass for one that configures nothing: the
  // printers would be listed, nothing sent, and the run would look like a success.
  Result<std::string, SettingsNameError> fullName = ComposeSettingsPath(name);
  if (!fullName) {
    Print(host, "%s", kNameTooLong);
    return Fail(Ending::kFailed);
  }
  if (!CanReadSettingsFile(fullName->c_str())) {
    Print(host, "The settings file %s cannot be read.\n", fullName->c_str());
    return Fail(Ending::kFailed);
  }
  if (!ReadUpgradeSettings(settings, name)) {
    Print(host, "%s", kNameTooLong);
    return Fail(Ending::kFailed);
  }
  return std::move(fullName.value());
}

// Loads the link library into the host: the plan's and the check's without its write
// operations.
DriverStep<> BindLink(Host& host, bool writes) {
  LinkLoad load = host.loadLinkLibrary();
  if (!load.link) {
    Print(host, "%s\n", load.reason.c_str());
    return Fail(Ending::kFailed);
  }
  host.link = writes ? std::move(*load.link) : PlanLink(host, std::move(*load.link));
  return {};
}

void TellNotFound(const Host& host, const RunOutcome& outcome) {
  for (const std::string& serial : outcome.notFound) {
    Print(host, "No printer with the serial [%s] is on the bus.\n", serial.c_str());
  }
}

// After the file list: the record and summary around the run, the link library, and the run
// or the plan over the printers.
Ending RunOnPrinters(Host& host, const UpgradeSettings& settings, ImageSet& images,
                     const Options& options, ReportChoice reportChoice) {
  RunReport report(host, std::move(reportChoice));
  if (DriverStep<> begun = report.Begin(settings, images); !begun) return begun.error();
  // A link library that cannot be loaded ends the run through the report, which records it.
  if (!BindLink(host, !options.plan)) return report.End(false, false);
  const RunChoices choices{options.keepGoing, options.only};
  RunOutcome outcome;
  if (options.plan) {
    outcome = PlanPrinterUpgrades(host, settings, images, choices);
  } else {
    const StayAwake awake(host);
    outcome = RunPrinterUpgrades(host, settings, images, choices, report.events());
  }
  TellNotFound(host, outcome);
  return report.End(outcome.ok, host.stop.Interrupted());
}

// The check: no console clearing, no banner, no file list, no record, no summary; the images
// are measured as for a run, so a package that names a missing file is not reported as current.
Ending RunCheck(Host& host, const UpgradeSettings& settings, const Options& options) {
  const DriverStep<ImageSet> images = MeasureImageSet(host, settings);
  if (!images) return images.error();
  if (DriverStep<> bound = BindLink(host, false); !bound) return bound.error();
  const RunOutcome outcome = CheckPrinterUpgrades(host, settings, *images, {false, options.only});
  TellNotFound(host, outcome);
  return RunEnding(outcome.ok, host.stop.Interrupted());
}

// The run with its settings file `name`, once the command line has been answered.
Ending RunWithSettings(Host& host, const Options& options, const std::string& name) {
  // The one settings record of the run, zero-filled; every later step reads it.
  UpgradeSettings settings{};
  // Before anything else of the run: a second run must not so much as clear the console of
  // the one that holds the printers.
  if (DriverStep<> locked = LockPrinters(host); !locked) return locked.error();
  const bool mayWrite = !options.plan && !options.check;
  if (mayWrite && !options.onBattery) {
    if (DriverStep<> power = PowerAllowsWriting(host); !power) return power.error();
  }
  const DriverStep<std::string> fullName = ReadSettingsFile(host, name.c_str(), settings);
  if (!fullName) return fullName.error();
  if (options.check) return RunCheck(host, settings, options);
  if (options.force) settings.forceDownload = 1;
  const ReportSettings fileReport = ReadReportSettings(*fullName);

  host.clearConsole();
  Print(host, "VARNO 818 Photo Printer Firmware Package Upgrade\n");
  Print(host, "Copyright (C) VARNO. All rights reserved.\n\n");
  DriverStep<ImageSet> measured = MeasureImageSet(host, settings);
  if (!measured) return measured.error();
  ImageSet& images = measured.value();

  Print(host, "Lists the files used to upgrade the firmware.\n");
  for (const SlotId slot : kSlotIds) {
    Print(host, "%-16s:  %s \n", SlotListName(slot), images[slot].path.c_str());
  }
  return RunOnPrinters(host, settings, images, options, ChooseReport(options, fileReport, name));
}

Ending Drive(Host& host, int argc, char** argv) {
  const ParsedCommand command = ParseCommandLine(argc, argv);
  if (std::optional<Ending> answered = AnswerWithoutRun(host, command)) return *answered;
  const Options& options = command.options;
  const DriverStep<std::string> name =
      ComposeSettingsName(host, argc > 0 ? argv[0] : nullptr,
                          options.settingsFile ? options.settingsFile->c_str() : nullptr);
  if (!name) return name.error();
  if (!options.settingsFile) {
    // Status 0 and an empty console stay, as technicians' batch files know them; standard
    // error tells a person at the prompt what happened.
    host.writeError("vn818fw: no settings file given, nothing done; see vn818fw --help\n");
    return Ending::kSucceeded;
  }
  return RunWithSettings(host, options, *name);
}

}  // namespace

int RunDriver(Host& host, int argc, char** argv) {
  return ExitStatus(Drive(host, argc, argv));
}

}  // namespace vn
