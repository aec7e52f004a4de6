#include "images/image_file.h"

#include <cstdint>

#include "platform/platform.h"

namespace vn {

ImageFile OpenImageFile(const char* path) {
  ImageFile file(std::fopen(path, "rb"));
  if (!file) return file;
  if (std::fgetc(file.get()) == EOF && std::ferror(file.get()) != 0) return nullptr;
  std::rewind(file.get());
  return file;
}

Result<std::uint32_t, ImageSizeError> ImageFileSize(const char* path) {
  ImageFile file = OpenImageFile(path);
  if (!file) return Fail(ImageSizeError::kCannotOpen);
  // A length of 2 GiB or more does not fit the size field; it is a failed measurement, not a
  // smaller size.
  const std::int64_t length = platform::FileLength(file.get());
  if (length < 0 || length > INT32_MAX) return Fail(ImageSizeError::kUnknown);
  return static_cast<std::uint32_t>(length);
}

}  // namespace vn
