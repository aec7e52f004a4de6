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
#include "printer/printer_info.h"
#include "printer/printer_link.h"
#include "printer/readiness.h"
#include "upgrade/density.h"
#include "upgrade/sequence_parts.h"

namespace vn {

namespace {

const char kSeparator[] = "----------------------------------------\n";

// The run at hand: what every step reads, and whether a failure that does not end the run
// (readiness, density, report) has been met.
struct Run {
  const Host& host;
  const UpgradeSettings& settings;
  const ImageSet& images;
  const RunChoices& choices;
  RunEvents& events;
  bool allWell = true;

  // The check point between two steps: a stop (an interrupt, a record that can no longer be
  // written) ends the run here, never inside a step (a transfer and its countdown run to their
  // end unless a second interrupt comes).
  bool StopRequested() const { return CheckStop(host) != StopRequest::kNone; }
};

// The printer at hand. Nothing of the printer before carries over: a component skipped here
// must not keep the download of the last printer.
struct Printer {
  PrinterId id;
  InstalledVersions installed;
  Board board = Board::kNewPcb;  // told before MAIN; USB does not depend on it
  bool upgraded = false;         // some component was sent
};

// A step's result: done, or the failure that ends the printer's course.
using StepResult = Result<void, Failure>;

StepResult Failed(FailedStep step, ShownError shown, Component component = Component::kUsb) {
  return Fail(Failure{step, component, std::move(shown)});
}

// What the events are told of a result: its failure, if any.
std::optional<Failure> FailureOf(const StepResult& result) {
  return result ? std::nullopt : std::optional<Failure>(result.error());
}

StepResult ShowPrinter(Run& run, Printer& printer) {
  PrinterSession session(run.host, printer.id.serial.data(), ErrorLineForm::kLinkLine);
  if (!session.selected()) return Failed(FailedStep::kSelectPrinter, session.failure());
  char serialText[kPrinterSerialSize + 1] = {};  // the serial ends at its first zero byte
  std::memcpy(serialText, printer.id.serial.data(), kPrinterSerialSize);
  Print(run.host, "\nNo%u.  Printer S/N = [%s] \n\n", printer.id.number, serialText);
  return {};
}

StepResult ReadInstalled(Run& run, Printer& printer) {
  const auto read = ReadPrinterVersions(run.host, printer.id.serial.data());
  if (!read) {
    const int call = read.error().call;
    ShownError shown =
        Show(run.host, FailureLine(call, "Cannot get the F/W verision from printer. (%d)\n", call));
    run.host.link.LinkClose();  // on a closed link: harmless, and the course as it stands
    return Failed(FailedStep::kInstalledVersions, std::move(shown));
  }
  printer.installed = *read;
  run.events.InstalledVersionsRead(printer.id, printer.installed);
  return {};
}

// The board is told from the record as it stands after the USB download, and is told even
// when no MAIN image is configured.
StepResult IdentifyBoard(Run& run, Printer& printer) {
  PrinterSession session(run.host, printer.id.serial.data(), ErrorLineForm::kLinkLine);
  if (!session.selected()) return Failed(FailedStep::kSelectForBoard, session.failure());
  const EngineRead engine = ReadEngineRecord(session);
  const bool read = engine.Passes(InfoReadSuccess::kExactlyOne);
  const std::optional<Board> board = read ? BoardOf(engine.record) : std::nullopt;
  session.End();  // closed before the failure lines
  if (!board) {
    Print(run.host, "\n");
    return read
               ? Failed(FailedStep::kUnknownBoard,
                        Show(run.host, FailureLine(0, "Error:Incorrect Program Type...\n")))
               : Failed(
                     FailedStep::kBoardRecord,
                     Show(run.host,
                          FailureLine(0, "Error:Can't get the printer firmware information...\n")));
  }
  printer.board = *board;
  run.events.BoardIdentified(printer.id, printer.board);
  return {};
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
                         const ComponentTexts& texts, const ComponentDecision& d) {
  const MeasuredImage& image = run.images[d.slot];
  Print(run.host, "Downloading %s... [%s]\n", texts.downloadName, image.path.c_str());
  // A failed sender has printed why and closed its link: nothing more to say or close.
  const DownloadInfo download{printer.id, &image, d.installed, d.image.version};
  TransferResult sent = SendImage(run.host, download, run.events);
  if (sent.endedByStop()) return Failed(FailedStep::kStopped, {}, row.component);
  if (!sent.ok()) return Failed(FailedStep::kDownload, sent.failure(), row.component);
  Print(run.host, "Finished.%*s\n", texts.finishedBlanks, "");
  printer.upgraded = true;
  const std::uint32_t waitMs = run.settings.*row.waitTime;
  run.events.RewriteWait(printer.id, row.component, waitMs);
  WaitForRewrite(run.host, waitMs);
  return {};
}

// Compares one component's image with the printer and sends it when it is newer or forced.
StepResult RunComponentStep(Run& run, Printer& printer, const ComponentRow& row) {
  const ComponentTexts& texts = *row.texts[static_cast<std::size_t>(printer.board)];
  const SlotId slot = SlotFor(row.component, printer.board);
  const MeasuredImage& image = run.images[slot];
  ComponentDecision d{row.component, printer.board,      printer.installed.*row.installed,
                      image.stamp,   Decision::kNoImage, slot};
  d.decision = DecideComponent(d.installed, d.image, run.settings.forceDownload);
  run.events.ComponentDecided(printer.id, d);
  if (d.decision == Decision::kNoImage) {
    Print(run.host, "%s", texts.noFileLine);
    return {};
  }
  if (d.decision == Decision::kStampUnreadable) {
    ShownError shown = Show(
        run.host, FailureLine(d.image.error, "Cannot get the verision from %s binary file. (%d)\n",
                              texts.stampName, d.image.error));
    run.host.link.LinkClose();  // on a closed link, as after a failed version read
    return Failed(FailedStep::kStamp, std::move(shown), row.component);
  }
  PrintVersionLines(run.host, texts, d);
  if (d.decision == Decision::kSendNewer || d.decision == Decision::kSendForced) {
    return SendComponent(run, printer, row, texts, d);
  }
  Print(run.host, "Skip %s... [%s]\n", texts.skipName, image.path.c_str());
  return {};
}

template <const ComponentRow& Row>
StepResult ComponentStep(Run& run, Printer& printer) {
  return RunComponentStep(run, printer, Row);
}

// After a download: the readiness wait, the density update when the printer is ready, and the
// report in any case. None of their failures ends the run; each makes it count as failed. An
// interrupt ends the readiness wait and the run with it: nothing is written after it.
StepResult FinishUpgrade(Run& run, const Printer& printer) {
  Print(run.host, "Completed firmware upgrade.\n");
  const ReadyWait wait = WaitPrinterReady(run.host, printer.id.serial.data());
  run.events.ReadinessEnded(printer.id, wait);
  if (run.StopRequested()) return Failed(FailedStep::kStopped, {});
  if (wait.result() == 1) {
    const DensityUpdate density =
        UpdateDensityLami(run.host, run.settings, printer.id.serial.data());
    run.events.DensityUpdated(printer.id, run.settings.densityLami, density);
    run.allWell = run.allWell && density.ok();
  } else {
    run.allWell = false;
  }
  const auto report = PrintFirmwareReport(run.host, printer.id.serial.data());
  run.events.ReportPrinted(printer.id,
                           report ? std::optional<EngineInfoRecord>(*report) : std::nullopt);
  run.allWell = run.allWell && report.ok();
  return {};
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
  run.events.PrinterStarted(printer.id);
  auto failed = [&](StepResult failure) {
    run.events.PrinterFinished(printer.id, PrinterResult::kFailed, FailureOf(failure));
    return failure;
  };
  for (PrinterStep step : kPrinterSteps) {
    StepResult done = run.StopRequested() ? Failed(FailedStep::kStopped, {}) : step(run, printer);
    if (!done) return failed(std::move(done));
  }
  if (printer.upgraded) {
    StepResult done =
        run.StopRequested() ? Failed(FailedStep::kStopped, {}) : FinishUpgrade(run, printer);
    if (!done) return failed(std::move(done));
  }
  Print(run.host, "\n");
  run.events.PrinterFinished(printer.id,
                             printer.upgraded ? PrinterResult::kUpgraded : PrinterResult::kUpToDate,
                             std::nullopt);
  return {};
}

// Lists the printers and upgrades the chosen ones in list order. The failure it returns ended
// the run; `notFound` gets the chosen serials that are not on the list.
StepResult UpgradeAll(Run& run, std::vector<std::string>& notFound) {
  if (run.StopRequested()) return Failed(FailedStep::kStopped, {});
  const Result<PrinterList> listing = ListPrinters(run.host, [&run](std::uint16_t count) {
    Print(run.host, "\nStart download.(Number of printers connected = %d)\n", count);
    Print(run.host, "\nDetected %d printer(s)\n", count);
    Print(run.host, "Start downloading...\n");
  });
  if (!listing) return Failed(FailedStep::kListPrinters, listing.error());
  const std::span<const unsigned char> listed = listing->listed();
  run.events.PrintersListed(listed);
  notFound = SerialsNotListed(run.choices.only, listed);
  for (std::uint16_t index = 0; index < listing->count; ++index) {
    // A printer that was not chosen is passed over without a call or a line; the others keep
    // their numbers.
    Printer printer{{index + 1u, {}}, {}};
    std::memcpy(printer.id.serial.data(), listing->serial(index), kPrinterSerialSize);
    if (!SerialSelected(run.choices.only, printer.id.serial.data())) {
      run.events.PrinterPassedOver(printer.id);
      continue;
    }
    if (run.StopRequested()) return Failed(FailedStep::kStopped, {});
    StepResult done = UpgradePrinter(run, printer);
    if (done) continue;
    // A failed printer ends the run, unless the technician asked to go on with the others; an
    // interrupt ends it in any case.
    if (!run.choices.keepGoing || done.error().step == FailedStep::kStopped) return done;
    Print(run.host, "\n");
    run.allWell = false;
  }
  return {};
}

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

RunOutcome RunPrinterUpgrades(const Host& host, const UpgradeSettings& settings,
                              const ImageSet& images, const RunChoices& choices,
                              RunEvents& events) {
  Run run{host, settings, images, choices, events};
  RunOutcome outcome;
  const StepResult done = UpgradeAll(run, outcome.notFound);
  outcome.ok = done && run.allWell && outcome.notFound.empty();
  // The one way out: after the last printer or a failure. A second interrupt ends the run at
  // once, without it.
  if (CheckStop(host) != StopRequest::kNow) host.sleep(settings.dispWaitTime);
  events.RunEnded(done && run.allWell, FailureOf(done));
  return outcome;
}

namespace {

// Sleeps `ms` from the tick `from`. An interrupt wakes a sleep early; the first one must not
// shorten a countdown, so the rest is slept. False when a second interrupt ends the countdown.
bool SleepThroughFirstInterrupt(const Host& host, std::uint32_t from, std::uint32_t ms) {
  const unsigned before = host.stop.Interrupts();
  host.sleep(ms);
  if (host.stop.Interrupts() == before) return true;
  for (;;) {
    if (CheckStop(host) == StopRequest::kNow) return false;
    const std::uint32_t slept = host.tickCount() - from;
    if (slept >= ms) return true;
    host.sleep(ms - slept);
  }
}

}  // namespace

void WaitForRewrite(const Host& host, std::uint32_t waitMs) {
  constexpr std::uint32_t kStepMs = 500;
  // A sleep ends a little late on a real clock (timer granularity, a busy machine). Counted
  // against the wait, one millisecond of it at the pass due at W - 1000 shows 0 instead of 1
  // and ends the countdown 500 ms early, with the printer still rewriting. So much lateness
  // of each sleep is not counted; a longer stall still is.
  constexpr std::uint32_t kForgivenLatenessMs = 50;
  const std::uint32_t start = host.tickCount();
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
    if (!SleepThroughFirstInterrupt(host, start + elapsed, kStepMs)) break;
    if (remaining == 0) break;
  }
  Print(host, "\n\n");
}

}  // namespace vn
