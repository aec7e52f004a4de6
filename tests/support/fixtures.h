// What the unit tests share: the printer most of them talk to, settings with no image, and the
// tool run with a command line, as a technician would start it.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "images/image_set.h"
#include "images/transfer.h"
#include "settings/settings.h"
#include "test_host.h"

namespace vn::test {

// The serial of the one printer most tests talk to, as the call log shows it: SN000001.
inline constexpr unsigned char kSerial[8] = {'S', 'N', '0', '0', '0', '0', '0', '1'};

// A printer listed under `serial` (up to 8 characters, zero bytes after them), with the engine
// record of `board` and every installed version 00.01.
inline FakePrinter Printer(const char* serial = "SN000001", const char* board = "R7734100") {
  FakePrinter printer;
  std::memcpy(printer.serial.data(), serial, std::min<std::size_t>(std::strlen(serial), 8));
  printer.engine = MakeEngineRecord(board, 0, 1, 0, 1, 0, 1, 0, 1);
  return printer;
}

// Settings as a settings file without any image gives them: every slot "None", the rest zero.
inline UpgradeSettings NoImageSettings() {
  UpgradeSettings settings{};
  for (const SlotId slot : kSlotIds) std::strcpy(SlotOf(settings, slot).path, kNoFile);
  return settings;
}

// `image` on its way to the printer `serial`, the first on the list, as a run hands it over.
inline DownloadInfo DownloadTo(const unsigned char* serial, const MeasuredImage& image) {
  DownloadInfo download;
  download.printer.number = 1;
  std::memcpy(download.printer.serial.data(), serial, kPrinterSerialSize);
  download.image = &image;
  download.to = image.stamp.version;
  return download;
}

// Runs the tool with the command line `args` (the program's name first).
inline int RunTool(TestHost& t, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return RunDriver(t.host, static_cast<int>(args.size()), argv.data());
}

// The run of a settings file "upgrade.ini" in the current directory.
inline int RunUpgradeIni(TestHost& t) {
  return RunTool(t, {"vn818fw", "upgrade.ini"});
}

}  // namespace vn::test
