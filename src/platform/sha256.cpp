// SHA-256 of a buffer and of a file, on top of the system's incremental hash.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace vn::platform {

bool Sha256Buffer(const void* data, std::size_t size, Sha256Digest& digest, std::string& reason) {
  Sha256 hash;
  return hash.Update(data, size, reason) && hash.Finish(digest, reason);
}

bool Sha256File(const std::string& path, Sha256Digest& digest, std::string& reason) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) {
    reason = std::strerror(errno);
    return false;
  }
  Sha256 hash;
  std::vector<unsigned char> chunk(64 * 1024);
  for (;;) {
    std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (got > 0 && !hash.Update(chunk.data(), got, reason)) return false;
    if (got < chunk.size()) break;
  }
  if (std::ferror(file.get())) {
    reason = "read error";
    return false;
  }
  return hash.Finish(digest, reason);
}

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
