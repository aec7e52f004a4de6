// Sending one firmware image to one printer through the link library's download operations.
#pragma once

#include <cstdint>

#include "catalogue/catalogue.h"
#include "seams/host.h"
#include "settings/settings.h"
#include "settings/vocabulary.h"

namespace vn {

// How one transfer ended: the bytes the library reported taken and, on failure, what was shown.
struct TransferResult {
  bool ok = false;
  std::uint32_t sent = 0;
  ShownError failure;
  // Ended by an interrupt, with nothing printed: by any before the download began, by a second
  // one (stop now) during it. A first interrupt during a transfer lets it finish.
  bool stopped = false;
};

// Told of every download that reaches the printer. Both do nothing unless overridden.
class DownloadEvents {
 public:
  virtual ~DownloadEvents() = default;
  // The image has been read whole and the printer selected; LinkBeginDownload comes next.
  virtual void DownloadAnnounced(Component, std::uint32_t /*size*/) {}
  // Follows every DownloadAnnounced, once the download has ended, whatever its outcome.
  virtual void DownloadFinished(Component, const TransferResult&) {}
};

// Sends the image of `component` (for MAIN, the one of `board`) to the printer `serial`: it
// reads the image, opens and closes its own link and gives back everything it took. A failure
// has printed why.
TransferResult SendImage(const Host& host, const UpgradeSettings& settings,
                         const unsigned char* serial, Component component, Board board,
                         DownloadEvents& events);

// Each sender returns 1 when the printer took the whole image, 0 on any failure.
int SendUsbImage(const Host& host, const UpgradeSettings& settings, const unsigned char* serial);
int SendMainImage(const Host& host, const UpgradeSettings& settings, const unsigned char* serial,
                  unsigned char oldPcb);
int SendDspImage(const Host& host, const UpgradeSettings& settings, const unsigned char* serial);
int SendTableImage(const Host& host, const UpgradeSettings& settings, const unsigned char* serial);

// A zero-filled, locked block of `bytes` bytes, or null (always for 0 bytes).
void* AllocImageBuffer(std::uint32_t bytes);
void FreeImageBuffer(void* buffer);

}  // namespace vn
