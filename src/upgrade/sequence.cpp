// The upgrade run: list the printers once, then for each in list order show it, read its
// installed versions, and bring USB, MAIN (of the printer's board), DSP and TABLE up to the
// images' versions. Any failure ends the whole run; every way out passes the final pause.
#include "upgrade/sequence.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "catalogue/catalogue.h"
#include "images/stamps.h"
#include "images/transfer.h"
#include "link/printer_info.h"
#include "link/printer_link.h"
#include "link/readiness.h"
#include "upgrade/density.h"

namespace vn {

namespace {

// The 16-bit count of LinkEnumPrinters can name up to 65535 printers; the list has room for
// every one of them, so no count the library reports makes us read or have it write past it.
constexpr std::size_t kMaxPrinters = 65535;

using StampReader = int (*)(const char* path, std::uint32_t* major, std::uint32_t* minor);

// The lines of one component are built from these names so that every format stays literal.
struct ComponentTexts {
  const char* noFileLine;
  const char* stampName;     // "Cannot get the verision from %s binary file. (%d)\n"
  const char* versionName;   // "Printer(%s) Version = ..." and "Binary(%s) Version = ..."
  const char* downloadName;  // "Downloading %s... [%s]\n"
  const char* skipName;      // "Skip %s... [%s]\n"
  int finishedBlanks;        // covers the last "Sent ... byte(s)" progress line
};

constexpr ComponentTexts kUsbTexts{"No usb downloadFile...\n", "USB", "Usb", "USB file",
                                   "USB downloading",          53};
constexpr ComponentTexts kMainNewTexts{"No main downloadFile (New PCB)...\n",
                                       "MAIN(New PCB)",
                                       "Main NEW",
                                       "MAIN file (New PCB)",
                                       "MAIN downloading (New PCB)",
                                       50};
constexpr ComponentTexts kMainOldTexts{"No main downloadFile (Old PCB)...\n",
                                       "MAIN(Old PCB)",
                                       "Main OLD",
                                       "MAIN file (Old PCB)",
                                       "MAIN downloading (Old PCB)",
                                       50};
constexpr ComponentTexts kDspTexts{"No dsp downloadFile...\n", "DSP", "Dsp", "DSP file",
                                   "DSP downloading",          49};
constexpr ComponentTexts kTableTexts{"No Table downloadFile...\n", "TABLE", "Table", "TABLE file",
                                     "Table downloading",          51};

// One component of the upgrade: its texts and slot (by board: new PCB, old PCB; only MAIN
// tells them apart), its stamp reader, where the printer's version of it lies, and the time
// the printer takes to rewrite it. Its sender is SendImage with the component.
struct ComponentRow {
  Component component;
  const ComponentTexts* texts[2];
  ImageSlot UpgradeSettings::*slot[2];
  StampReader readStamp;
  FirmwareVersion InstalledVersions::*installed;
  std::uint32_t UpgradeSettings::*waitTime;
};

constexpr ComponentRow kUsbRow{
    Component::kUsb, {&kUsbTexts, &kUsbTexts}, {&UpgradeSettings::usb, &UpgradeSettings::usb},
    ReadUsbStamp,    &InstalledVersions::usb,  &UpgradeSettings::usbWaitTime};
constexpr ComponentRow kMainRow{Component::kMain,
                                {&kMainNewTexts, &kMainOldTexts},
                                {&UpgradeSettings::mainNewPcb, &UpgradeSettings::mainOldPcb},
                                ReadMainStamp,
                                &InstalledVersions::main,
                                &UpgradeSettings::mainWaitTime};
constexpr ComponentRow kDspRow{
    Component::kDsp, {&kDspTexts, &kDspTexts}, {&UpgradeSettings::dsp, &UpgradeSettings::dsp},
    ReadDspStamp,    &InstalledVersions::dsp,  &UpgradeSettings::dspWaitTime};
constexpr ComponentRow kTableRow{Component::kTable,
                                 {&kTableTexts, &kTableTexts},
                                 {&UpgradeSettings::table, &UpgradeSettings::table},
                                 ReadTableStamp,
                                 &InstalledVersions::table,
                                 &UpgradeSettings::tableWaitTime};

const char kSeparator[] = "----------------------------------------\n";

// The name in entry 0 of the engine record that tells each board.
constexpr struct {
  const char* name;
  Board board;
} kBoards[] = {{"R7734100", Board::kNewPcb}, {"R6518200", Board::kOldPcb}};

// The run at hand: what every step reads, and whether a failure that does not end the run
// (readiness, density, report) has been met.
struct Run {
  const Host& host;
  const UpgradeSettings& settings;
  RunEvents& events;
  bool allWell = true;

  // The check point between two steps: the run ends here, never inside a step (a transfer and
  // its countdown run to their end).
  bool StopRequested() const { return events.StopRequested(); }
};

// The printer at hand. Nothing of the printer before carries over: a component skipped here
// must not keep the download of the last printer.
struct Printer {
  unsigned number;              // counts from 1
  const unsigned char* serial;  // its 8 bytes in the printer list
  InstalledVersions installed;
  Board board = Board::kNewPcb;  // told before MAIN; USB does not depend on it
  bool upgraded = false;         // some component was sent
};

using StepResult = std::optional<Failure>;

StepResult Failed(FailedStep step, ShownError shown, Component component = Component::kUsb) {
  return Failure{step, component, std::move(shown)};
}

StepResult ShowPrinter(Run& run, Printer& printer) {
  PrinterSession session(run.host, printer.serial, ErrorLineForm::kLinkLine);
  if (!session.selected()) return Failed(FailedStep::kSelectPrinter, session.failure());
  char serialText[kPrinterSerialSize + 1] = {};  // the serial ends at its first zero byte
  std::memcpy(serialText, printer.serial, kPrinterSerialSize);
  Print(run.host, "\nNo%u.  Printer S/N = [%s] \n\n", printer.number, serialText);
  return std::nullopt;
}

StepResult ReadInstalled(Run& run, Printer& printer) {
  const VersionsRead read = ReadPrinterVersions(run.host, printer.serial);
  if (read.result != 0) {
    ShownError shown = PrintFailureLine(
        run.host, read.result, "Cannot get the F/W verision from printer. (%d)\n", read.result);
    run.host.link.LinkClose();  // on a closed link: harmless, and the course as it stands
    return Failed(FailedStep::kInstalledVersions, std::move(shown));
  }
  printer.installed = read.versions;
  run.events.InstalledVersionsRead(printer.installed);
  return std::nullopt;
}

// The board is told from the record as it stands after the USB download, and is told even
// when no MAIN image is configured.
StepResult IdentifyBoard(Run& run, Printer& printer) {
  PrinterSession session(run.host, printer.serial, ErrorLineForm::kLinkLine);
  if (!session.selected()) return Failed(FailedStep::kSelectForBoard, session.failure());
  EngineInfoRecord record{};
  const bool read = ReadEngineRecord(session, record, InfoReadSuccess::kExactlyOne);
  const auto* known = std::find_if(std::begin(kBoards), std::end(kBoards), [&](const auto& b) {
    return read && std::memcmp(&record[1], b.name, 8) == 0;
  });
  session.End();  // closed before the failure lines
  if (!read || known == std::end(kBoards)) {
    Print(run.host, "\n");
    return read ? Failed(FailedStep::kUnknownBoard,
                         PrintFailureLine(run.host, 0, "Error:Incorrect Program Type...\n"))
                : Failed(FailedStep::kBoardRecord,
                         PrintFailureLine(run.host, 0,
                                          "Error:Can't get the printer firmware information...\n"));
  }
  printer.board = known->board;
  run.events.BoardIdentified(printer.board);
  return std::nullopt;
}

ImageStamp ReadStamp(StampReader readStamp, const ImageSlot& slot) {
  ImageStamp stamp;
  stamp.configured = !IsNoFile(slot.path);
  if (stamp.configured)
    stamp.error = readStamp(slot.path, &stamp.version.major, &stamp.version.minor);
  return stamp;
}

void PrintVersionLines(const Host& host, const ComponentTexts& texts, const ComponentDecision& d) {
  Print(host, "%s", kSeparator);
  Print(host, "Printer(%s) Version = %02X.%02X \n", texts.versionName,
        static_cast<unsigned>(d.installed.major), static_cast<unsigned>(d.installed.minor));
  Print(host, "Binary(%s) Version = %02X.%02X \n", texts.versionName,
        static_cast<unsigned>(d.image.version.major), static_cast<unsigned>(d.image.version.minor));
  Print(host, "%s", kSeparator);
}

// Sends the component's image and counts down while the printer rewrites it.
StepResult SendComponent(Run& run, Printer& printer, const ComponentRow& row,
                         const ComponentTexts& texts, const char* path) {
  Print(run.host, "Downloading %s... [%s]\n", texts.downloadName, path);
  // A failed sender has printed why and closed its link: nothing more to say or close.
  TransferResult sent =
      SendImage(run.host, run.settings, printer.serial, row.component, printer.board, run.events);
  if (!sent.ok) return Failed(FailedStep::kDownload, std::move(sent.failure), row.component);
  Print(run.host, "Finished.%*s\n", texts.finishedBlanks, "");
  printer.upgraded = true;
  const std::uint32_t waitMs = run.settings.*row.waitTime;
  run.events.RewriteWait(row.component, waitMs);
  WaitForRewrite(run.host, waitMs);
  return std::nullopt;
}

// Compares one component's image with the printer and sends it when it is newer or forced.
StepResult RunComponentStep(Run& run, Printer& printer, const ComponentRow& row) {
  const auto board = static_cast<std::size_t>(printer.board);
  const ComponentTexts& texts = *row.texts[board];
  const ImageSlot& slot = run.settings.*row.slot[board];
  ComponentDecision d{row.component, printer.board, printer.installed.*row.installed,
                      ReadStamp(row.readStamp, slot), Decision::kNoImage};
  d.decision = DecideComponent(d.installed, d.image, run.settings.forceDownload);
  run.events.ComponentDecided(d);
  if (d.decision == Decision::kNoImage) {
    Print(run.host, "%s", texts.noFileLine);
    return std::nullopt;
  }
  if (d.decision == Decision::kStampUnreadable) {
    ShownError shown = PrintFailureLine(run.host, d.image.error,
                                        "Cannot get the verision from %s binary file. (%d)\n",
                                        texts.stampName, d.image.error);
    run.host.link.LinkClose();  // on a closed link, as after a failed version read
    return Failed(FailedStep::kStamp, std::move(shown), row.component);
  }
  PrintVersionLines(run.host, texts, d);
  if (d.decision == Decision::kSendNewer || d.decision == Decision::kSendForced) {
    return SendComponent(run, printer, row, texts, slot.path);
  }
  Print(run.host, "Skip %s... [%s]\n", texts.skipName, slot.path);
  return std::nullopt;
}

template <const ComponentRow& Row>
StepResult ComponentStep(Run& run, Printer& printer) {
  return RunComponentStep(run, printer, Row);
}

// After a download: the readiness wait, the density update when the printer is ready, and the
// report in any case. None of their failures ends the run; each makes it count as failed.
void FinishUpgrade(Run& run, const Printer& printer) {
  Print(run.host, "Completed firmware upgrade.\n");
  const ReadyWait wait = WaitPrinterReady(run.host, printer.serial);
  run.events.ReadinessEnded(wait);
  if (wait.result() == 1) {
    const DensityUpdate density = UpdateDensityLami(run.host, run.settings, printer.serial);
    run.events.DensityUpdated(density);
    run.allWell = run.allWell && density.ok();
  } else {
    run.allWell = false;
  }
  const std::optional<EngineInfoRecord> report = PrintFirmwareReport(run.host, printer.serial);
  run.events.ReportPrinted(report);
  run.allWell = run.allWell && report.has_value();
}

using PrinterStep = StepResult (*)(Run&, Printer&);

// The course of one printer, in order; the components come in the order they are sent.
constexpr PrinterStep kPrinterSteps[] = {
    ShowPrinter,
    ReadInstalled,
    ComponentStep<kUsbRow>,
    IdentifyBoard,
    ComponentStep<kMainRow>,
    ComponentStep<kDspRow>,
    ComponentStep<kTableRow>,
};

// The printer sequence for one list entry; a failure it returns ends the run.
StepResult UpgradePrinter(Run& run, Printer& printer) {
  run.events.PrinterStarted(printer.number, std::span<const unsigned char, kPrinterSerialSize>(
                                                printer.serial, kPrinterSerialSize));
  for (PrinterStep step : kPrinterSteps) {
    StepResult failure =
        run.StopRequested() ? Failed(FailedStep::kStopped, {}) : step(run, printer);
    if (failure) {
      run.events.PrinterFinished(printer.number, PrinterResult::kFailed, failure);
      return failure;
    }
  }
  if (printer.upgraded) FinishUpgrade(run, printer);
  Print(run.host, "\n");
  run.events.PrinterFinished(printer.number,
                             printer.upgraded ? PrinterResult::kUpgraded : PrinterResult::kUpToDate,
                             std::nullopt);
  return std::nullopt;
}

// The printers on the bus, listed in one link session of its own.
struct PrinterListing {
  std::vector<unsigned char> serials;
  std::uint16_t count = 0;  // the low 16 bits of what LinkEnumPrinters returns
  StepResult failure;
};

PrinterListing ListPrinters(const Host& host) {
  PrinterListing listing;
  LinkError err = 0;
  if (host.link.LinkOpen(kLinkPort, &err) == 0) {
    listing.failure = Failed(FailedStep::kListPrinters, PrintLinkErrorLine(host, err));
    host.link.LinkClose();
    return listing;
  }
  listing.serials.assign(kMaxPrinters * kPrinterSerialSize, 0);
  listing.count = static_cast<std::uint16_t>(host.link.LinkEnumPrinters(listing.serials.data()));
  Print(host, "\nStart download.(Number of printers connected = %d)\n", listing.count);
  Print(host, "\nDetected %d printer(s)\n", listing.count);
  Print(host, "Start downloading...\n");
  host.link.LinkClose();
  return listing;
}

// Lists the printers and upgrades them in list order. The failure it returns ended the run.
StepResult UpgradeAll(Run& run) {
  PrinterListing listing = ListPrinters(run.host);
  if (listing.failure) return listing.failure;
  run.events.PrintersListed(std::span<const unsigned char>(
      listing.serials.data(), std::size_t{listing.count} * kPrinterSerialSize));
  for (std::uint16_t index = 0; index < listing.count; ++index) {
    // Every printer on the list is upgraded; a choice of printers would pass the others over
    // here, keeping their numbers, and tell run.events.PrinterPassedOver(index + 1u).
    Printer printer{index + 1u, &listing.serials[std::size_t{index} * kPrinterSerialSize], {}};
    StepResult failure = UpgradePrinter(run, printer);
    // A failed printer ends the run: the printers after it are not touched.
    if (failure) return failure;
  }
  return std::nullopt;
}

class NoEvents : public RunEvents {};

}  // namespace

Decision DecideComponent(FirmwareVersion installed, const ImageStamp& image,
                         std::uint32_t forceDownload) {
  if (!image.configured) return Decision::kNoImage;
  if (image.error != 0) return Decision::kStampUnreadable;
  if (IsOlderVersion(installed.major, installed.minor, image.version.major, image.version.minor) ==
      1) {
    return Decision::kSendNewer;
  }
  // Only the value 1 forces; without it no image ever brings a printer back.
  if (forceDownload == 1) return Decision::kSendForced;
  return installed == image.version ? Decision::kSkipSame : Decision::kSkipPrinterNewer;
}

bool RunPrinterUpgrades(const Host& host, const UpgradeSettings& settings, RunEvents& events) {
  Run run{host, settings, events};
  const StepResult failure = UpgradeAll(run);
  const bool ok = !failure && run.allWell;
  host.sleep(settings.dispWaitTime);  // the one way out: after the last printer or a failure
  events.RunEnded(ok, failure);
  return ok;
}

bool RunPrinterUpgrades(const Host& host, const UpgradeSettings& settings) {
  NoEvents none;
  return RunPrinterUpgrades(host, settings, none);
}

void WaitForRewrite(const Host& host, std::uint32_t waitMs) {
  constexpr std::uint32_t kStepMs = 500;
  // A sleep ends a little late on a real clock (timer granularity, a busy machine). Counted
  // against the wait, one millisecond of it at the pass due at W - 1000 shows 0 instead of 1
  // and ends the countdown 500 ms early, with the printer still rewriting. So much lateness
  // of each sleep is not counted; a longer stall still is.
  constexpr std::uint32_t kForgivenLatenessMs = 50;
  std::uint32_t start = host.tickCount();
  std::uint32_t forgiven = 0;
  std::uint32_t previous = 0;
  for (bool first = true;; first = false) {
    std::uint32_t elapsed = host.tickCount() - start;
    if (!first && elapsed - previous > kStepMs) {
      forgiven += std::min(elapsed - previous - kStepMs, kForgivenLatenessMs);
    }
    previous = elapsed;
    std::uint32_t remaining = (waitMs - (elapsed - forgiven)) / 1000;
    // Past the wait the difference has wrapped round: such a value is never shown.
    if (elapsed > waitMs) break;
    Print(host, "Waiting for the printer to finish rewriting firmware.  Remaining %u sec.  \r",
          static_cast<unsigned>(remaining));
    host.sleep(kStepMs);
    if (remaining == 0) break;
  }
  Print(host, "\n\n");
}

}  // namespace vn
