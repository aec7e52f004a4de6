// The images of a run, measured once before any printer is touched: each configured slot's
// file, its size, its version stamp or why it has none, and, when a record is kept, its hash.
// The run, the plan, the summary and the record read these; nothing reopens a file to learn
// them again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "images/image_file.h"
#include "images/stamps.h"
#include "printer/printer_info.h"
#include "settings/settings.h"
#include "settings/vocabulary.h"

namespace vn {

// An image's stamp as the decision sees it: configured or not, and its stamp or why there is
// none.
struct ImageStamp {
  bool configured = false;
  StampError error = 0;  // why there is none; 0 when `version` holds the stamp
  FirmwareVersion version;
};

struct MeasuredImage {
  SlotId slot = SlotId::kUsb;
  std::string path;  // as the settings file names it; "None" for a slot without a file
  std::uint32_t size = 0;
  std::optional<ImageSizeError> sizeError;  // why `size` could not be measured
  ImageStamp stamp;
  std::string sha256;       // lower-case hexadecimal, once hashed; empty when it could not be had
  std::string sha256Error;  // why not
  bool configured() const { return stamp.configured; }
};

struct ImageSet {
  std::array<MeasuredImage, kSlotCount> images;
  const MeasuredImage& operator[](SlotId slot) const {
    return images[static_cast<std::size_t>(slot)];
  }
  MeasuredImage& operator[](SlotId slot) { return images[static_cast<std::size_t>(slot)]; }
};

// Each slot of `settings` with its path and, when it names a file, its size and stamp. Prints
// nothing: a size that cannot be had is the caller's to report (the driver's, before the run).
ImageSet MeasureImages(const UpgradeSettings& settings);

// Hashes every configured image of `images` (SHA-256); a file that cannot be read gets its
// reason instead.
void HashImages(ImageSet& images);

}  // namespace vn
