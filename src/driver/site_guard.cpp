#include "driver/site_guard.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vn {

namespace {

// Every line of the record begins so (doc/record.md): an image or a settings file never does.
constexpr char kRecordLineStart[] = "{\"format\":";

bool SameFile(const platform::FileIdentity& record, const std::string& other) {
  platform::FileIdentity identity;
  return platform::IdentifyFile(other, identity).ok() && identity == record;
}

// True when the file is empty or begins with a record line. A file that cannot be read, and one
// that is no plain file (a device), are left to the record's own open and write, which say why.
bool EmptyOrRecord(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return true;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return true;
  char head[sizeof kRecordLineStart - 1] = {};
  const std::size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return read == 0 || (read == sizeof head && std::memcmp(head, kRecordLineStart, read) == 0);
}

}  // namespace

DriverStep<> RecordFileAllowed(const Host& host, const std::string& record,
                               const UpgradeSettings& settings, const std::string& settingsFile) {
  platform::FileIdentity identity;
  if (!platform::IdentifyFile(record, identity).ok()) return {};  // a new record
  const char* what = nullptr;
  if (SameFile(identity, settingsFile)) what = "the settings file";
  for (const SlotId id : kSlotIds) {
    const ImageSlot& slot = SlotOf(settings, id);
    if (what == nullptr && !IsNoFile(slot.path) && SameFile(identity, slot.path)) {
      Print(host, "The record file %s is the %s image %s; the run ends without writing to it.\n",
            record.c_str(), SlotListName(id), slot.path);
      return Fail(Ending::kFailed);
    }
  }
  if (what == nullptr && !EmptyOrRecord(record)) what = "not a record of vn818fw";
  if (what == nullptr) return {};
  Print(host, "The record file %s is %s; the run ends without writing to it.\n", record.c_str(),
        what);
  return Fail(Ending::kFailed);
}

DriverStep<> LockPrinters(const Host& host) {
  if (!host.lockPrinters) return {};
  bool taken = false;
  // A lock that cannot be had at all leaves the run as it was before there was a lock.
  if (!host.lockPrinters(taken).ok() || taken) return {};
  Print(host,
        "Another vn818fw run is using the printers on this PC; this run ends without touching "
        "them.\n");
  return Fail(Ending::kPrintersBusy);
}

DriverStep<> PowerAllowsWriting(const Host& host) {
  if (!host.powerState) return {};
  const platform::PowerState power = host.powerState();
  if (power.source != platform::PowerSource::kBattery || power.chargePercent < 0 ||
      power.chargePercent >= kLowChargePercent) {
    return {};
  }
  Print(host,
        "This PC runs on battery with %d%% charge left: a PC that shuts down during a download "
        "leaves a printer with half an image. Connect the charger, or start the tool with "
        "--on-battery.\n",
        power.chargePercent);
  return Fail(Ending::kOnBattery);
}

StayAwake::StayAwake(const Host& host) : host_(host) {
  if (host_.keepAwake) host_.keepAwake(true);
}

StayAwake::~StayAwake() {
  if (host_.keepAwake) host_.keepAwake(false);
}

}  // namespace vn
