// SHA-256 of a buffer and of a file, on top of the system's incremental hash.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace vn::platform {

// Feeds the whole buffer in a single Update; Finish is reached only when that Update succeeds,
// otherwise its failing status is returned.
Status Sha256Buffer(const void* data, std::size_t size, Sha256Digest& digest) {
  Sha256 hash;
  Status fed = hash.Update(data, size);
  if (!fed.ok()) return fed;
  return hash.Finish(digest);
}

Status Sha256File(const std::string& path, Sha256Digest& digest) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return Status::Failure(std::strerror(errno));
  Sha256 hash;
  // The file is hashed in 64 KiB pieces, so memory use stays the same whatever the file size.
  std::vector<unsigned char> chunk(64 * 1024);
  for (;;) {
    std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (got > 0) {
      Status fed = hash.Update(chunk.data(), got);
      if (!fed.ok()) return fed;
    }
    // A short read means either end of file or an error, and ferror below tells the two apart.
    if (got < chunk.size()) break;
  }
  if (std::ferror(file.get())) return Status::Failure("read error");
  return hash.Finish(digest);
}

// Each byte becomes two lowercase digits, high half first, so 0xA5 gives "a5".
std::string HexText(const unsigned char* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace vn::platform
