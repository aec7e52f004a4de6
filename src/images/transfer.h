// Sending one firmware image to one printer through the link library's download operations.
#pragma once

#include <cstdint>
#include <optional>

#include "catalogue/catalogue.h"
#include "catalogue/result.h"
#include "images/image_set.h"
#include "printer/printer_link.h"
#include "seams/host.h"
#include "settings/vocabulary.h"

namespace vn {

// How one transfer ended: the bytes the library reported taken (also when it failed), and the
// line shown for a failure. A stop ends a transfer without a line of its own (the stop channel
// shows its notice): by any stop before the download began, by a second interrupt (stop now)
// during it. A first interrupt during a transfer lets it finish.
struct TransferResult {
  std::uint32_t sent = 0;
  Result<void> outcome;
  bool ok() const { return outcome.ok(); }
  bool endedByStop() const { return !outcome.ok() && outcome.error().text.empty(); }
  // The line a failure showed; nothing after a success.
  ShownError failure() const { return ok() ? ShownError{} : outcome.error(); }
};

// One image on its way to one printer, as the run decided it: what the printer is sent and
// what every observer is told.
struct DownloadInfo {
  PrinterId printer;
  const MeasuredImage* image = nullptr;  // its slot, path, size, stamp and hash
  FirmwareVersion from;                  // the printer's version before
  FirmwareVersion to;                    // the image's stamp
  Component component() const { return ComponentOf(image->slot); }
};

// Told of every download that reaches the printer. Both do nothing unless overridden.
class DownloadEvents {
 public:
  virtual ~DownloadEvents() = default;
  // The image has been read whole and the printer selected; LinkBeginDownload comes next.
  virtual void DownloadAnnounced(const DownloadInfo&) {}
  // Asked right after DownloadAnnounced: the line shown for why the download must not begin,
  // when it must not (a record that could not keep the announcement).
  virtual std::optional<ShownError> DownloadRefused() { return std::nullopt; }
  // Follows every DownloadAnnounced, once the download has ended, whatever its outcome.
  virtual void DownloadFinished(const DownloadInfo&, const TransferResult&) {}
};

// Sends the image of `download` (for MAIN, the one of its board's slot) to its printer: it
// reads the image, opens and closes its own link and gives back everything it took. A failure
// has printed why.
TransferResult SendImage(const Host& host, const DownloadInfo& download, DownloadEvents& events);

// A zero-filled, locked block of `bytes` bytes, or null (always for 0 bytes).
void* AllocImageBuffer(std::uint32_t bytes);
void FreeImageBuffer(void* buffer);

}  // namespace vn
