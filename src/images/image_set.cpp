#include "images/image_set.h"

#include "images/image_file.h"
#include "images/stamps.h"
#include "platform/platform.h"

namespace vn {

namespace {

using StampReader = int (*)(const char* path, std::uint32_t* major, std::uint32_t* minor);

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
  return ReadTableStamp;
}

}  // namespace

ImageSet MeasureImages(const UpgradeSettings& settings) {
  ImageSet set;
  for (const SlotId slot : kSlotIds) {
    MeasuredImage& image = set[slot];
    image.slot = slot;
    image.path = SlotOf(settings, slot).path;
    image.stamp.configured = !IsNoFile(image.path.c_str());
    if (image.stamp.configured) {
      const std::int32_t size = ImageFileSize(image.path.c_str());
      if (size < 0) {
        image.sizeError = size;
      } else {
        image.size = static_cast<std::uint32_t>(size);
      }
      image.stamp.error = StampReaderOf(ComponentOf(slot))(
          image.path.c_str(), &image.stamp.version.major, &image.stamp.version.minor);
    }
  }
  return set;
}

void HashImages(ImageSet& images) {
  for (MeasuredImage& image : images.images) {
    if (!image.configured()) continue;
    platform::Sha256Digest digest{};
    const platform::Status hashed = platform::Sha256File(image.path, digest);
    if (hashed.ok()) {
      image.sha256 = platform::HexText(digest.data(), digest.size());
    } else {
      image.sha256Error = hashed.reason();
    }
  }
}

}  // namespace vn
