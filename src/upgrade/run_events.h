// What an upgrade run decides and what becomes of it, told as it happens to whoever wants to
// know (a summary, a record). Every event does nothing unless overridden, and no event changes
// what the run prints or which link calls it makes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "catalogue/catalogue.h"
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

// An image as the decision sees it: configured or not, and its stamp or why there is none.
struct ImageStamp {
  bool configured = false;
  int error = 0;  // the stamp reader's failure code; 0 when `version` holds the stamp
  FirmwareVersion version;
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
};

enum class PrinterResult { kUpgraded, kUpToDate, kFailed };

class RunEvents : public DownloadEvents {
 public:
  // The printers as listed, once per run, before the first printer is started.
  virtual void PrintersListed(std::span<const unsigned char> /*serials, 8 bytes each*/) {}
  // A printer on the list that this run leaves alone (a choice of printers); it is never started.
  virtual void PrinterPassedOver(unsigned /*number*/) {}
  // `number` counts from 1; `serial` is the printer's 8 bytes as listed.
  virtual void PrinterStarted(unsigned /*number*/, std::span<const unsigned char, 8> /*serial*/) {}
  virtual void InstalledVersionsRead(const InstalledVersions&) {}
  virtual void BoardIdentified(Board) {}
  virtual void ComponentDecided(const ComponentDecision&) {}
  // The countdown while the printer rewrites its flash, after a component was sent.
  virtual void RewriteWait(Component, std::uint32_t /*ms*/) {}
  virtual void ReadinessEnded(const ReadyWait&) {}
  virtual void DensityUpdated(const DensityUpdate&) {}
  // The verification report: the record it printed, or nothing when it could not be read.
  virtual void ReportPrinted(const std::optional<EngineInfoRecord>&) {}
  // `failure` is set only for kFailed.
  virtual void PrinterFinished(unsigned /*number*/, PrinterResult,
                               const std::optional<Failure>& /*failure*/) {}
  // After the final pause. `ok` as the run returns it; `failure` the one that ended the run.
  virtual void RunEnded(bool /*ok*/, const std::optional<Failure>& /*failure*/) {}

  // Asked between two steps: true ends the run there as a failure (kStopped), for an observer
  // that cannot go on (a run record that can no longer be written).
  virtual bool StopRequested() const { return false; }
};

}  // namespace vn
