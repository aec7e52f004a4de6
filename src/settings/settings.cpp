/*
 * Builds the settings file's full name from the current directory, then reads the upgrade settings
 * and the [REPORT] section through the platform's profile reader. Each image path is reached
 * through a table of member pointers built from the same slot list as SlotId, so a slot's id is
 * its index there. The numbers are read through a table of section, key, default and a reference
 * to the field each one fills.
 */
#include "settings/settings.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/platform.h"

namespace vn {

bool IsNoFile(const char* path) {
  return std::strcmp(path, kNoFile) == 0;
}

Result<std::string, SettingsNameError> ComposeSettingsPath(const char* name) {
  // The name always goes behind the current directory, a full path too. A composed path that
  // does not fit is refused rather than cut: the cut one could name another file.
  char directory[kPathSize];
  if (!platform::GetCurrentDirectory(directory, kPathSize).ok()) {
    return Fail(SettingsNameError::kNoCurrentDirectory);
  }
  std::string path = directory;
  path += platform::kPathSeparator;
  path += name;
  // A 250-character directory, a separator and a 10-character name make 261 characters, which is
  // over 259, so the result is kTooLong.
  if (path.size() > static_cast<std::size_t>(kPathSize - 1)) {
    return Fail(SettingsNameError::kTooLong);
  }
  return path;
}

bool CanReadSettingsFile(const char* path) {
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // Opening is not enough: a folder opens here, and some files open but cannot be read.
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path, "rb"));
  if (!file) return false;
  // One byte is read. An empty file gives EOF without the error flag and passes, while a read that
  // fails sets the flag and does not.
  return std::fgetc(file.get()) != EOF || std::ferror(file.get()) == 0;
}

namespace {
constexpr ImageSlot UpgradeSettings::*kSlotMembers[] = {
#define VN_SLOT_MEMBER(id, member, section, component, board, listName, sizeName) \
  &UpgradeSettings::member,
    VN_IMAGE_SLOTS(VN_SLOT_MEMBER)
#undef VN_SLOT_MEMBER
};
}  // namespace

ImageSlot& SlotOf(UpgradeSettings& settings, SlotId slot) {
  return settings.*kSlotMembers[static_cast<std::size_t>(slot)];
}

const ImageSlot& SlotOf(const UpgradeSettings& settings, SlotId slot) {
  return settings.*kSlotMembers[static_cast<std::size_t>(slot)];
}

Result<void, SettingsNameError> ReadUpgradeSettings(UpgradeSettings& settings, const char* name) {
  const Result<std::string, SettingsNameError> composed = ComposeSettingsPath(name);
  if (!composed) return Fail(composed.error());
  const char* path = composed->c_str();

  // A slot whose key is absent gets "None", which IsNoFile recognises.
  for (const SlotId slot : kSlotIds) {
    platform::GetProfileString(SlotName(slot), "FILEPATH", kNoFile, SlotOf(settings, slot).path,
                               kPathSize, path);
  }

  struct NumberKey {
    const char* section;
    const char* key;
    int defaultValue;
    std::uint32_t& field;
  } numbers[] = {
      {"TIME", "USB_WAIT_TIME", 30000, settings.usbWaitTime},
      {"TIME", "MAIN_WAIT_TIME", 60000, settings.mainWaitTime},
      {"TIME", "DSP_WAIT_TIME", 30000, settings.dspWaitTime},
      {"TIME", "TABLE_WAIT_TIME", 10000, settings.tableWaitTime},
      {"TIME", "DISP_WAIT_TIME", 1000, settings.dispWaitTime},
      {"RETRY", "COUNT", 1, settings.retryCount},
      {"PARAM", "DENSITY_LAMI", 70, settings.densityLami},
      {"Force_FW_Download", "ForceDownlload", 0, settings.forceDownload},
  };
  for (const NumberKey& key : numbers) {
    // A missing key gives the default, so a file without [TIME] waits 30000 ms for USB.
    key.field = platform::GetProfileInt(key.section, key.key, key.defaultValue, path);
  }
  return {};
}

ReportSettings ReadReportSettings(const std::string& fullName) {
  const char* path = fullName.c_str();
  ReportSettings report;
  char record[kPathSize];
  platform::GetProfileString("REPORT", "RECORD", "", record, kPathSize, path);
  // An empty or missing RECORD leaves recordFile unset. SUMMARY=2 leaves the summary off, since
  // only 1 switches it on.
  if (record[0] != '\0') report.recordFile = record;
  report.summary = platform::GetProfileInt("REPORT", "SUMMARY", 0, path) == 1;
  return report;
}

}  // namespace vn
