// What the upgrade run and the plan share: the table of the four components, the boards, and
// the listing of the printers on the bus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/result.h"
#include "images/image_set.h"
#include "images/transfer.h"
#include "printer/printer_info.h"
#include "seams/host.h"
#include "settings/settings.h"
#include "upgrade/run_events.h"

namespace vn {

// The 16-bit count of LinkEnumPrinters can name up to 65535 printers; the list has room for
// every one of them, so no count the library reports makes us read or have it write past it.
inline constexpr std::size_t kMaxPrinters = 65535;

// The lines of one component are built from these names so that every format stays literal.
struct ComponentTexts {
  const char* noFileLine;
  const char* stampName;     // "Cannot get the verision from %s binary file. (%d)\n"
  const char* versionName;   // "Printer(%s) Version = ..." and "Binary(%s) Version = ..."
  const char* downloadName;  // "Downloading %s... [%s]\n"
  const char* skipName;      // "Skip %s... [%s]\n"
  int finishedBlanks;        // covers the last "Sent ... byte(s)" progress line
};

inline constexpr ComponentTexts kUsbTexts{"No usb downloadFile...\n", "USB", "Usb", "USB file",
                                          "USB downloading",          53};
inline constexpr ComponentTexts kMainNewTexts{"No main downloadFile (New PCB)...\n",
                                              "MAIN(New PCB)",
                                              "Main NEW",
                                              "MAIN file (New PCB)",
                                              "MAIN downloading (New PCB)",
                                              50};
inline constexpr ComponentTexts kMainOldTexts{"No main downloadFile (Old PCB)...\n",
                                              "MAIN(Old PCB)",
                                              "Main OLD",
                                              "MAIN file (Old PCB)",
                                              "MAIN downloading (Old PCB)",
                                              50};
inline constexpr ComponentTexts kDspTexts{"No dsp downloadFile...\n", "DSP", "Dsp", "DSP file",
                                          "DSP downloading",          49};
inline constexpr ComponentTexts kTableTexts{
    "No Table downloadFile...\n", "TABLE", "Table", "TABLE file", "Table downloading", 51};

// One component of the upgrade: its texts (by board: new PCB, old PCB; only MAIN tells them
// apart), where the printer's version of it lies, and the time the printer takes to rewrite
// it. Its image is the one of SlotFor(component, board) in the run's image set.
struct ComponentRow {
  Component component;
  const ComponentTexts* texts[2];
  FirmwareVersion InstalledVersions::*installed;
  std::uint32_t UpgradeSettings::*waitTime;
};

inline constexpr ComponentRow kUsbRow{Component::kUsb,
                                      {&kUsbTexts, &kUsbTexts},
                                      &InstalledVersions::usb,
                                      &UpgradeSettings::usbWaitTime};
inline constexpr ComponentRow kMainRow{Component::kMain,
                                       {&kMainNewTexts, &kMainOldTexts},
                                       &InstalledVersions::main,
                                       &UpgradeSettings::mainWaitTime};
inline constexpr ComponentRow kDspRow{Component::kDsp,
                                      {&kDspTexts, &kDspTexts},
                                      &InstalledVersions::dsp,
                                      &UpgradeSettings::dspWaitTime};
inline constexpr ComponentRow kTableRow{Component::kTable,
                                        {&kTableTexts, &kTableTexts},
                                        &InstalledVersions::table,
                                        &UpgradeSettings::tableWaitTime};

// The name in entry 0 of the engine record that tells each board.
struct KnownBoard {
  const char* name;
  Board board;
};
inline constexpr KnownBoard kBoards[] = {{"R7734100", Board::kNewPcb},
                                         {"R6518200", Board::kOldPcb}};

// The board that the name in entry 0 of `record` tells; none for a name of no known board.
std::optional<Board> BoardOf(const EngineInfoRecord& record);

// The row of each component, in the order an upgrade sends them.
inline constexpr const ComponentRow* kComponentRows[] = {&kUsbRow, &kMainRow, &kDspRow, &kTableRow};

// The printers on the bus, in list order.
struct PrinterList {
  std::vector<unsigned char> serials;  // room for kMaxPrinters serials
  std::uint16_t count = 0;             // the low 16 bits of what LinkEnumPrinters returns

  // The serials of the listed printers, 8 bytes each.
  std::span<const unsigned char> listed() const {
    return {serials.data(), std::size_t{count} * kPrinterSerialSize};
  }
  // The serial of the printer at `index` (from 0).
  const unsigned char* serial(std::uint16_t index) const {
    return &serials[std::size_t{index} * kPrinterSerialSize];
  }
};

// Calls `visit` with each printer of `listing` that `only` chooses (all when it is empty), in
// list order, numbered from 1 over the whole list. False when a stop ended the walk first.
bool VisitChosenPrinters(const Host& host, const PrinterList& listing,
                         const std::vector<std::string>& only,
                         const std::function<void(const PrinterId& printer)>& visit);

// LinkOpen, LinkEnumPrinters, `printHeader` with the count, LinkClose, in one link session of
// its own. A failed open (which ends a run) shows its line in `form`, then LinkClose.
Result<PrinterList> ListPrinters(const Host& host,
                                 const std::function<void(std::uint16_t count)>& printHeader,
                                 ErrorLineForm form = ErrorLineForm::kLinkLine);

}  // namespace vn
