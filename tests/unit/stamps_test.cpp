/*
 * Tests the four stamp readers against small image files written on the fly, plus the hex helpers
 * and the version comparison they rest on. ImageFile writes a zero-filled file with a stamp at a
 * given offset and deletes it when destroyed. Each table row names a reader, a file length, an
 * offset and stamp bytes, and the error code or major and minor version expected. MAIN and DSP
 * stamps are four hex characters, USB stamps two raw bytes, and TABLE stamps two byte pairs read
 * low part first.
 */
#include "images/stamps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vn {
namespace {

using Reader = Result<FirmwareVersion, StampError> (*)(const char*);

// A file of `length` zero bytes with `stamp` written from `offset` (as far as it fits), removed
// again when the case is done.
class ImageFile {
 public:
  ImageFile(const std::string& name, std::size_t length, std::size_t offset,
            const std::vector<unsigned char>& stamp)
      : path_(::testing::TempDir() + "vn818_stamps_" + name) {
    std::vector<unsigned char> bytes(length, 0);
    // Bytes past `length` are dropped, so a short length leaves the file ending inside its stamp,
    // as the "short" rows need.
    for (std::size_t i = 0; i < stamp.size() && offset + i < length; ++i) {
      bytes[offset + i] = stamp[i];
    }
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    // A file that cannot be created fails the case, but the object stays usable and the reader
    // then sees a missing file.
    if (file == nullptr) {
      ADD_FAILURE() << "cannot create " << path_;
      return;
    }
    // No write for an empty buffer, which gives the zero-length file of "main empty".
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ~ImageFile() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// Offsets at which each reader finds its stamp, as the rows use them; MAIN and TABLE both start at
// 26.
constexpr std::size_t kUsb = 49114, kMain = 26, kDsp = 61344, kTable = 26;
// No real file has this length, so it marks a row that writes no file at all.
constexpr std::size_t kMissing = static_cast<std::size_t>(-1);

TEST(StampReaders, ReadEveryKindAndRefuseBadStamps) {
  // Code 0 is success; in these rows 1 to 4 give the position of the one bad character in a text
  // stamp, and 5 a missing file or one that ends inside its stamp. A TABLE part is its second byte
  // times 16 plus its first: '0','1' (0x30, 0x31) gives 0x31*16+0x30 = 0x340, and 0xFF, 0xFF gives
  // 0x10EF = 4335.
  struct Case {
    const char* what;
    Reader reader;
    std::size_t length;  // kMissing: no file at all
    std::size_t offset;
    std::vector<unsigned char> stamp;
    int code;
    std::uint32_t major;
    std::uint32_t minor;
  } cases[] = {
      {"main digits", ReadMainStamp, 30, kMain, {'0', '1', '2', '3'}, 0, 0x01, 0x23},
      {"table bytes", ReadTableStamp, 30, kTable, {'0', '1', '2', '3'}, 0, 0x340, 0x362},
      {"main lower case", ReadMainStamp, 30, kMain, {'0', 'a', '0', 'A'}, 0, 10, 10},
      {"dsp digits", ReadDspStamp, 61348, kDsp, {'f', 'F', '9', 'e'}, 0, 0xFF, 0x9E},
      {"main major high", ReadMainStamp, 30, kMain, {'/', '1', '2', '3'}, 1, 0, 0},
      {"main G at 27", ReadMainStamp, 30, kMain, {'0', 'G', '2', '3'}, 2, 0, 0},
      {"main minor high", ReadMainStamp, 30, kMain, {'0', '1', ':', '3'}, 3, 0, 0},
      {"main minor low", ReadMainStamp, 30, kMain, {'0', '1', '2', 0xC1}, 4, 0, 0},
      {"dsp blank at 61346", ReadDspStamp, 61348, kDsp, {'0', '1', ' ', '3'}, 3, 0, 0},
      {"dsp major low", ReadDspStamp, 61348, kDsp, {'0', 'g', '2', '3'}, 2, 0, 0},
      {"table low part first", ReadTableStamp, 30, kTable, {0x02, 0x01, 0x04, 0x03}, 0, 0x12, 0x34},
      {"table carry", ReadTableStamp, 30, kTable, {0x05, 0x10, 0x00, 0x00}, 0, 0x105, 0},
      {"table largest", ReadTableStamp, 30, kTable, {0xFF, 0xFF, 0xFF, 0xFF}, 0, 4335, 4335},
      {"usb raw", ReadUsbStamp, 49116, kUsb, {0x01, 0x20}, 0, 0x01, 0x20},
      {"usb top bytes", ReadUsbStamp, 49116, kUsb, {0xFF, 0xFF}, 0, 255, 255},
      {"usb missing", ReadUsbStamp, kMissing, 0, {}, 5, 0, 0},
      {"main missing", ReadMainStamp, kMissing, 0, {}, 5, 0, 0},
      {"dsp missing", ReadDspStamp, kMissing, 0, {}, 5, 0, 0},
      {"table missing", ReadTableStamp, kMissing, 0, {}, 5, 0, 0},
      // A file that ends inside its stamp gives no version made of bytes it does not hold.
      {"usb short", ReadUsbStamp, 49115, kUsb, {0x01, 0x20}, 5, 0, 0},
      {"main empty", ReadMainStamp, 0, kMain, {}, 5, 0, 0},
      {"main short in major", ReadMainStamp, 27, kMain, {'0', '1', '2', '3'}, 5, 0, 0},
      {"main short in minor", ReadMainStamp, 29, kMain, {'0', '1', '2', '3'}, 5, 0, 0},
      {"dsp short", ReadDspStamp, 61347, kDsp, {'0', '1', '2', '3'}, 5, 0, 0},
      {"table short", ReadTableStamp, 29, kTable, {0x02, 0x01, 0x04, 0x03}, 5, 0, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first so that a file left by an earlier run cannot turn a missing row into a read.
    std::string path = ::testing::TempDir() + "vn818_stamps_no_such_image.bin";
    std::remove(path.c_str());
    std::optional<ImageFile> file;
    if (c.length != kMissing) {
      // The index keeps file names apart, and the optional removes each file at the end of its
      // iteration.
      file.emplace(std::to_string(index) + ".bin", c.length, c.offset, c.stamp);
      path = file->path();
    }
    const Result<FirmwareVersion, StampError> read = c.reader(path.c_str());
    // Success is compared as 0 so that one column holds both outcomes.
    EXPECT_EQ(read ? 0 : read.error(), c.code);
    // A failed read is checked as a default version, which the rows give as 0.0.
    const FirmwareVersion version = read ? *read : FirmwareVersion{};
    EXPECT_EQ(version.major, c.major);
    EXPECT_EQ(version.minor, c.minor);
    ++index;
  }
}

TEST(HexDigits, DigitsAndValues) {
  for (int ch : {'0', '9', 'A', 'F', 'a', 'f'}) EXPECT_EQ(IsHexDigit(ch), 1) << ch;
  // Neighbours of the ranges, and bytes with the top bit set (also as a signed char would pass
  // them), are never digits.
  for (int ch : {int{'/'}, int{':'}, int{'@'}, int{'G'}, int{'`'}, int{'g'}, int{' '}, 0, 0xB0,
                 0xC1, 0xE1, -0x3F, -1}) {
    EXPECT_EQ(IsHexDigit(ch), 0) << ch;
  }

  // HexValue reads exactly `count` digits: "1234" with 2 gives 0x12, any non-digit among them
  // gives 0 and not the digits before it, and a count of 0 or below gives 0.
  struct Case {
    const char* text;
    int count;
    int value;
  } cases[] = {
      {"7", 1, 7},       {"a", 1, 10},   {"F", 1, 15}, {"ff", 2, 255},
      {"1234", 2, 0x12}, {"1G", 2, 0},  // no partial value
      {"x1", 2, 0},      {"\xC1", 1, 0}, {"5", 0, 0},  {"5", -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(HexValue(c.text, c.count), c.value) << c.text;
}

// The major decides and the minor only breaks a tie; both compare as unsigned 32-bit values, so
// 0x80000000 is newer than 0x7FFFFFFF and a TABLE major of 0x105 is newer than 0xFF.
TEST(IsOlderVersion, PrinterAgainstImage) {
  struct Case {
    std::uint32_t printerMajor, printerMinor, imageMajor, imageMinor;
    int older;
  } cases[] = {
      {0x01, 0x05, 0x01, 0x06, 1},
      {0x01, 0x06, 0x01, 0x06, 0},
      {0x01, 0x07, 0x01, 0x06, 0},
      {0x02, 0x00, 0x01, 0xFF, 0},
      {0x01, 0xFF, 0x02, 0x00, 1},
      {0x00, 0x10, 0x105, 0x00, 1},  // a TABLE stamp past one byte
      {0xFF, 0xFF, 0x105, 0x00, 1},
      {0x80000000u, 0, 0x7FFFFFFFu, 0, 0},  // unsigned, not signed
      {0x01, 0x7FFFFFFFu, 0x01, 0x80000000u, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOlderVersion(c.printerMajor, c.printerMinor, c.imageMajor, c.imageMinor), c.older)
        << std::hex << c.printerMajor << "." << c.printerMinor << " vs " << c.imageMajor << "."
        << c.imageMinor;
  }
}

}  // namespace
}  // namespace vn
