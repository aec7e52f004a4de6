// What an upgrade run decides and what becomes of it, told as it happens to whoever wants to
// know (a summary, a record). Every event does nothing unless overridden, and no event changes
// what the run prints or which link calls it makes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "catalogue/catalogue.h"
#include "images/image_set.h"
#include "images/transfer.h"
#include "link/link_api.h"
#include "printer/printer_info.h"
#include "printer/readiness.h"
#include "upgrade/density.h"

namespace vn {

// What the run does with one component of one printer.
enum class Decision {
  kSendNewer,         // the image is newer than the installed program
  kSendForced,        // not newer, sent because downloads are forced
  kSkipSame,          // the same version is installed
  kSkipPrinterNewer,  // the installed program is newer than the image
  kNoImage,           // the component's slot names no file
  kStampUnreadable,   // no decision: the image's stamp could not be read
};

// The decision for one component, from the installed version, the image and the force switch
// (only the value 1 forces). Sends nothing and prints nothing.
Decision DecideComponent(FirmwareVersion installed, const ImageStamp& image,
                         std::uint32_t forceDownload);

// The steps of a printer's upgrade at which a failure ends the run, and the run's own start.
enum class FailedStep {
  kListPrinters,   // the first LinkOpen
  kSelectPrinter,  // open or select before the serial line
  kInstalledVersions,
  kStamp,
  kDownload,
  kSelectForBoard,  // open or select before the board identification
  kBoardRecord,
  kUnknownBoard,
  kStopped,  // the run was asked to stop between two steps
};

// A failure that ended the run, as the console showed it (the last line printed for it).
struct Failure {
  FailedStep step;
  Component component = Component::kUsb;  // for kStamp and kDownload
  ShownError shown;
};

struct ComponentDecision {
  Component component;
  Board board;  // of the printer; USB is decided before the board is known: kNewPcb then
  FirmwareVersion installed;
  ImageStamp image;
  Decision decision;
  SlotId slot = SlotFor(component, board);  // the slot whose image was looked at
};

enum class PrinterResult { kUpgraded, kUpToDate, kFailed };

// Each per-printer event names its printer, so that an observer keeps no printer at hand.
class RunEvents : public DownloadEvents {
 public:
  // The printers as listed, once per run, before the first printer is started.
  virtual void PrintersListed(std::span<const unsigned char> /*serials, 8 bytes each*/) {}
  // A printer on the list that this run leaves alone (a choice of printers); it is never started.
  virtual void PrinterPassedOver(const PrinterId&) {}
  virtual void PrinterStarted(const PrinterId&) {}
  virtual void InstalledVersionsRead(const PrinterId&, const InstalledVersions&) {}
  virtual void BoardIdentified(const PrinterId&, Board) {}
  virtual void ComponentDecided(const PrinterId&, const ComponentDecision&) {}
  // The countdown while the printer rewrites its flash, after a component was sent.
  virtual void RewriteWait(const PrinterId&, Component, std::uint32_t /*ms*/) {}
  virtual void ReadinessEnded(const PrinterId&, const ReadyWait&) {}
  // `target` is the settings' density; the update says what became of it.
  virtual void DensityUpdated(const PrinterId&, std::uint32_t /*target*/, const DensityUpdate&) {}
  // The verification report: the record it printed, or nothing when it could not be read.
  virtual void ReportPrinted(const PrinterId&, const std::optional<EngineInfoRecord>&) {}
  // `failure` is set only for kFailed.
  virtual void PrinterFinished(const PrinterId&, PrinterResult,
                               const std::optional<Failure>& /*failure*/) {}
  // After the final pause. `ok` as the run returns it; `failure` the one that ended the run.
  virtual void RunEnded(bool /*ok*/, const std::optional<Failure>& /*failure*/) {}
  // An observer that can no longer do its work (a record that cannot be written) ends the run
  // through the host's stop channel: the run stops at its next step, as a failure (kStopped).
};

}  // namespace vn
