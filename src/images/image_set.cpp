/*
 * Measures every image slot the settings file names, once before the run, and later adds each
 * configured image's SHA-256 when a record is kept. MeasureImages fills one MeasuredImage per slot
 * with its path, its size or size error, and its stamp or stamp error, choosing the stamp reader
 * by the slot's component. HashImages works on that same set afterwards and skips unconfigured
 * slots.
 */
#include "images/image_set.h"

#include "images/image_file.h"
#include "images/stamps.h"
#include "platform/platform.h"

namespace vn {

namespace {

using StampReader = Result<FirmwareVersion, StampError> (*)(const char* path);

// Each component's image carries its stamp in a place and form of its own.
StampReader StampReaderOf(Component component) {
  switch (component) {
    case Component::kUsb:
      return ReadUsbStamp;
    case Component::kMain:
      return ReadMainStamp;
    case Component::kDsp:
      return ReadDspStamp;
    case Component::kTable:
      break;
  }
  // kTable breaks out of the switch, so it, and any value outside the listed cases, is read with
  // ReadTableStamp.
  return ReadTableStamp;
}

}  // namespace

ImageSet MeasureImages(const UpgradeSettings& settings) {
  ImageSet set;
  for (const SlotId slot : kSlotIds) {
    MeasuredImage& image = set[slot];
    image.slot = slot;
    image.path = SlotOf(settings, slot).path;
    // A slot without a file stays unconfigured, with size 0 and no stamp or error.
    image.stamp.configured = !IsNoFile(image.path.c_str());
    if (image.stamp.configured) {
      const Result<std::uint32_t, ImageSizeError> size = ImageFileSize(image.path.c_str());
      if (size) {
        image.size = *size;
      } else {
        image.sizeError = size.error();
      }
      // The stamp is read even when the size could not be had, so each failure is reported on its
      // own.
      const Result<FirmwareVersion, StampError> stamp =
          StampReaderOf(ComponentOf(slot))(image.path.c_str());
      if (stamp) {
        image.stamp.version = *stamp;
      } else {
        image.stamp.error = stamp.error();
      }
    }
  }
  return set;
}

void HashImages(ImageSet& images) {
  for (MeasuredImage& image : images.images) {
    if (!image.configured()) continue;
    platform::Sha256Digest digest{};
    std::string reason;
    if (platform::Sha256File(image.path, digest, reason)) {
      image.sha256 = platform::HexText(digest.data(), digest.size());
    } else {
      image.sha256Error = reason;
    }
  }
}

}  // namespace vn
