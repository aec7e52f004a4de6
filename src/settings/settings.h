// The upgrade settings record and its reader: the image files, wait times, density target and
// the force switch, read once from the INI file named on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/result.h"
#include "settings/vocabulary.h"

namespace vn {

constexpr int kPathSize = 260;  // paths and message texts: 259 characters and a terminator
constexpr const char* kNoFile = "None";

// A slot of the settings file: the image file it names, or "None".
struct ImageSlot {
  char path[kPathSize];
};

struct UpgradeSettings {
  ImageSlot usb;
  ImageSlot mainOldPcb;
  ImageSlot dsp;
  ImageSlot table;
  ImageSlot mainNewPcb;
  std::uint32_t usbWaitTime;
  std::uint32_t mainWaitTime;
  std::uint32_t dspWaitTime;
  std::uint32_t tableWaitTime;
  std::uint32_t dispWaitTime;
  std::uint32_t retryCount;
  std::uint32_t densityLami;
  std::uint32_t forceDownload;
};

// What a package's author may switch on for every run of the package, from the section
// [REPORT] of the same settings file: the run record (RECORD, a file name taken from the
// current directory like the images) and the summary (SUMMARY=1). A file without the section
// leaves both off.
struct ReportSettings {
  std::optional<std::string> recordFile;  // RECORD, when present and not empty
  bool summary = false;                   // SUMMARY, only the value 1
};

// The slot `slot` of `settings`.
ImageSlot& SlotOf(UpgradeSettings& settings, SlotId slot);
const ImageSlot& SlotOf(const UpgradeSettings& settings, SlotId slot);

// True when `path` is exactly "None", the mark of a slot that is not configured.
bool IsNoFile(const char* path);

// Why a settings file name cannot be composed into a full name.
enum class SettingsNameError { kNoCurrentDirectory, kTooLong };

// The full name of the settings file `name`: the current directory, a separator and `name`,
// when the current directory can be had and the whole fits in 259 characters.
Result<std::string, SettingsNameError> ComposeSettingsPath(const char* name);

// True when the file at `path` can be opened and read. A folder, or a file that opens but
// cannot be read, cannot; an empty file can.
bool CanReadSettingsFile(const char* path);

// Fills every path and number of the run's one `settings` record from the file `name`,
// composed as above; when the name cannot be composed, reads nothing and says why.
Result<void, SettingsNameError> ReadUpgradeSettings(UpgradeSettings& settings, const char* name);

// The section [REPORT] of the settings file at `fullName`, as ComposeSettingsPath gave it.
ReportSettings ReadReportSettings(const std::string& fullName);

}  // namespace vn
