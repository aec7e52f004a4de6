/*
 * Builds example firmware images of four kinds, each a deterministic pseudo-random fill with a
 * version stamp at a kind-specific offset, and reads such stamps back. MakeImage turns the version
 * text into a Stamp through StampOf, checks that the size holds the stamp and stays within
 * kMaxImageSize, then fills and stamps the image. DecodeStamp works by numeric target, the value
 * TargetOf gives each kind, and reverses each stamp layout. UsbWireToFileOrder moves the first 64
 * bytes of a USB image to its end.
 */
#include "images.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vn::sim {

namespace {

constexpr std::size_t kUsbStamp = 49114;
constexpr std::size_t kMainStamp = 26;
constexpr std::size_t kDspStamp = 61344;
constexpr std::size_t kTableStamp = 26;
constexpr std::size_t kUsbTail = 64;

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeAsciiPair(const std::vector<unsigned char>& image, std::size_t at,
                     std::uint32_t& value) {
  // Reads two ASCII hex characters at `at`; the caller has checked that both lie inside the image.
  int high = HexDigit(image[at]);
  int low = HexDigit(image[at + 1]);
  if (high < 0 || low < 0) return false;
  value = static_cast<std::uint32_t>(high * 16 + low);
  return true;
}

// A hexadecimal number of 1 to `maxDigits` digits, at most `limit`.
bool ParseHex(std::string_view text, std::size_t maxDigits, std::uint32_t limit,
              std::uint32_t& value) {
  // maxDigits caps the length, so value cannot overflow before the limit check.
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    int d = HexDigit(static_cast<unsigned char>(c));
    if (d < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value <= limit;
}

// Where an example image carries its version and the bytes written there.
struct Stamp {
  std::size_t at = 0;
  std::size_t length = 0;
  unsigned char bytes[4] = {};
};

// "MM.mm" as its two parts; without a dot, all of it is the major part.
std::pair<std::string_view, std::string_view> VersionParts(std::string_view version) {
  std::size_t dot = version.find('.');
  // With no dot the minor part is empty, which ParseHex refuses, so usb and table versions always
  // need a dot.
  if (dot == std::string_view::npos) return {version, ""};
  return {version.substr(0, dot), version.substr(dot + 1)};
}

bool UsbStamp(std::string_view version, Stamp& stamp, std::string& error) {
  auto [majorText, minorText] = VersionParts(version);
  std::uint32_t ma = 0, mi = 0;
  if (!ParseHex(majorText, 2, 0xFF, ma) || !ParseHex(minorText, 2, 0xFF, mi)) {
    error = "a usb version is MM.mm, two hexadecimal numbers 0 to FF";
    return false;
  }
  // USB keeps the two numbers as raw bytes: "01.20" writes 0x01 then 0x20.
  stamp = {kUsbStamp, 2, {static_cast<unsigned char>(ma), static_cast<unsigned char>(mi)}};
  return true;
}

// Written as given, so that a test can also have a stamp the tool must refuse.
bool TextStamp(std::size_t at, std::string_view version, Stamp& stamp, std::string& error) {
  // Only the shape is checked: five characters with the dot at index 2.
  if (version.size() != 5 || version.find('.') != 2) {
    error = "a main or dsp version is 5 characters with '.' in the middle, e.g. 01.23";
    return false;
  }
  stamp = {at, 4, {}};
  // Skips the dot: "01.23" writes the characters 0, 1, 2, 3, which DecodeStamp reads as major 0x01
  // and minor 0x23. A non-hex character is written all the same, and DecodeStamp then returns
  // false.
  const std::size_t kFrom[] = {0, 1, 3, 4};
  for (std::size_t i = 0; i < 4; ++i) {
    stamp.bytes[i] = static_cast<unsigned char>(version[kFrom[i]]);
  }
  return true;
}

bool TableStamp(std::string_view version, Stamp& stamp, std::string& error) {
  auto [majorText, minorText] = VersionParts(version);
  std::uint32_t ma = 0, mi = 0;
  // 0x10EF is the largest value the split below can represent: high capped at 255 and low up to
  // 255 give 255 * 16 + 255.
  if (!ParseHex(majorText, 4, 0x10EF, ma) || !ParseHex(minorText, 4, 0x10EF, mi)) {
    error = "a table version is two hexadecimal numbers 0 to 10EF, e.g. 00.12";
    return false;
  }
  // Each part becomes a low and a high byte with value = high * 16 + low: 0x12 gives high 1 and
  // low 2; 0x10EF gives high 255 (capped from 270) and low 255.
  auto split = [](std::uint32_t v, unsigned char& low, unsigned char& high) {
    std::uint32_t h = std::min<std::uint32_t>(v / 16, 255);
    high = static_cast<unsigned char>(h);
    low = static_cast<unsigned char>(v - h * 16);
  };
  stamp = {kTableStamp, 4, {}};
  split(ma, stamp.bytes[0], stamp.bytes[1]);
  split(mi, stamp.bytes[2], stamp.bytes[3]);
  return true;
}

bool StampOf(ImageKind kind, std::string_view version, Stamp& stamp, std::string& error) {
  switch (kind) {
    case ImageKind::Usb:
      return UsbStamp(version, stamp, error);
    case ImageKind::Main:
      return TextStamp(kMainStamp, version, stamp, error);
    case ImageKind::Dsp:
      return TextStamp(kDspStamp, version, stamp, error);
    case ImageKind::Table:
      return TableStamp(version, stamp, error);
  }
  return false;
}

}  // namespace

std::vector<unsigned char> UsbWireToFileOrder(const std::vector<unsigned char>& wire) {
  // Images shorter than 64 bytes come back unchanged.
  if (wire.size() < kUsbTail) return wire;
  std::vector<unsigned char> file(wire.begin() + kUsbTail, wire.end());
  // A rotation: wire bytes 0-63 move after the rest, so a 100-byte wire image puts its bytes 64-99
  // first.
  file.insert(file.end(), wire.begin(), wire.begin() + kUsbTail);
  return file;
}

bool DecodeStamp(int target, const std::vector<unsigned char>& image, std::uint32_t& major,
                 std::uint32_t& minor) {
  switch (target) {
    case 6:
      // Each size check keeps the reads inside the image; a USB stamp needs at least 49116 bytes.
      if (image.size() < kUsbStamp + 2) return false;
      major = image[kUsbStamp];
      minor = image[kUsbStamp + 1];
      return true;
    case 1:
    case 0: {
      std::size_t at = target == 1 ? kMainStamp : kDspStamp;
      if (image.size() < at + 4) return false;
      std::uint32_t ma = 0, mi = 0;
      if (!DecodeAsciiPair(image, at, ma) || !DecodeAsciiPair(image, at + 2, mi)) return false;
      major = ma;
      minor = mi;
      return true;
    }
    case 2:
      // A table stamp needs 30 bytes; the bytes 02 01 give 1 * 16 + 2 = 0x12.
      if (image.size() < kTableStamp + 4) return false;
      // Raw bytes, low part first, combined without masking.
      major = image[kTableStamp + 1] * 16u + image[kTableStamp];
      minor = image[kTableStamp + 3] * 16u + image[kTableStamp + 2];
      return true;
    default:
      return false;
  }
}

bool ParseImageKind(std::string_view text, ImageKind& kind) {
  if (text == "usb")
    kind = ImageKind::Usb;
  else if (text == "main")
    kind = ImageKind::Main;
  else if (text == "dsp")
    kind = ImageKind::Dsp;
  else if (text == "table")
    kind = ImageKind::Table;
  else
    return false;
  return true;
}

int TargetOf(ImageKind kind) {
  switch (kind) {
    case ImageKind::Usb:
      return 6;
    case ImageKind::Main:
      return 1;
    case ImageKind::Dsp:
      return 0;
    case ImageKind::Table:
      return 2;
  }
  // Reached only for a value outside the four kinds.
  return -1;
}

namespace {

// A small xorshift generator seeded by kind and size: the same arguments give the same file.
void FillPseudoRandom(ImageKind kind, std::vector<unsigned char>& image) {
  std::uint64_t size = image.size();
  // The seed mixes in the size and the kind's target, so two kinds of the same size get different
  // fills.
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ (size * 0x100000001B3ull) ^
                        ((static_cast<std::uint64_t>(TargetOf(kind)) + 1) << 56);
  for (unsigned char& byte : image) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Bits 32-39 of each new state give the byte.
    byte = static_cast<unsigned char>(state >> 32);
  }
}

}  // namespace

bool MakeImage(ImageKind kind, std::string_view version, std::uint64_t size,
               std::vector<unsigned char>& image, std::string& error) {
  Stamp stamp;
  // The version is checked first, so a bad version is reported before any size error.
  if (!StampOf(kind, version, stamp, error)) return false;
  std::size_t stampEnd = stamp.at + stamp.length;
  // stampEnd is the least size: 30 for main and table, 49116 for usb, 61348 for dsp.
  if (size < stampEnd) {
    error = "the size must be at least " + std::to_string(stampEnd) + " bytes to hold the stamp";
    return false;
  }
  if (size > kMaxImageSize) {
    error = "the size must be at most " + std::to_string(kMaxImageSize) + " bytes";
    return false;
  }
  // Reached only after every check has passed, so a failure leaves image as it was.
  image.assign(static_cast<std::size_t>(size), 0);
  FillPseudoRandom(kind, image);
  std::copy(stamp.bytes, stamp.bytes + stamp.length,
            image.begin() + static_cast<std::ptrdiff_t>(stamp.at));
  return true;
}

}  // namespace vn::sim
