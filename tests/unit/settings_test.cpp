/*
 * Checks the reader that fills an UpgradeSettings record from an ini settings file, and the
 * helpers that put a settings name behind the current directory and tell whether that file can be
 * read. Each reader case starts from a record whose bytes all hold a marker and reads inside a
 * temporary folder the fixture enters. It then compares every path and number with a defaults
 * record that the case changes. Fields a read must not touch are expected to keep the marker, so a
 * stray write shows as a mismatch; paths are compared only up to their first zero byte.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "temp_folder.h"

namespace vn {
namespace {

// Bytes no reader writes: whatever still holds them afterwards was left alone.
constexpr unsigned char kUntouched = 0x5A;
constexpr std::uint32_t kUntouchedSize = 0x5A5A5A5Au;

// memset fills every byte of the record, padding included, so each test starts from a record in
// which any compared field the reader skips is still recognisably the marker.
UpgradeSettings Untouched() {
  UpgradeSettings settings;
  std::memset(&settings, kUntouched, sizeof settings);
  return settings;
}

// These are the values the reader is expected to give when the file or a key is absent, and every
// reader expectation starts here before the case's change. It begins as Untouched, so bytes this
// does not set keep the marker.
UpgradeSettings Defaults() {
  UpgradeSettings settings = Untouched();
  for (ImageSlot* slot : {&settings.usb, &settings.mainOldPcb, &settings.mainNewPcb, &settings.dsp,
                          &settings.table}) {
    // strcpy writes the four letters and one terminator only; the rest of each path buffer keeps
    // the marker, which Text stops before.
    std::strcpy(slot->path, "None");
  }
  settings.usbWaitTime = 30000;
  settings.mainWaitTime = 60000;
  settings.dspWaitTime = 30000;
  settings.tableWaitTime = 10000;
  settings.dispWaitTime = 1000;
  settings.retryCount = 1;
  settings.densityLami = 70;
  settings.forceDownload = 0;
  return settings;
}

// A path field as text, also when it holds no terminator.
std::string Text(const char (&path)[kPathSize]) {
  // std::find returns the end of the buffer when no zero byte is there, so an unterminated path
  // gives all kPathSize bytes instead of a read past the array; "None" followed by marker bytes
  // gives "None".
  return std::string(path, std::find(path, path + kPathSize, '\0'));
}

// Only the five paths and the eight numbers are compared; other bytes of the record are not
// checked. Each path mismatch is tagged with its slot's name, since the five comparisons share one
// line.
void ExpectSameSettings(const UpgradeSettings& actual, const UpgradeSettings& expected) {
  struct Slot {
    const char* name;
    const ImageSlot& actual;
    const ImageSlot& expected;
  } slots[] = {
      {"usb", actual.usb, expected.usb},
      {"mainOldPcb", actual.mainOldPcb, expected.mainOldPcb},
      {"mainNewPcb", actual.mainNewPcb, expected.mainNewPcb},
      {"dsp", actual.dsp, expected.dsp},
      {"table", actual.table, expected.table},
  };
  for (const Slot& s : slots) {
    EXPECT_EQ(Text(s.actual.path), Text(s.expected.path)) << s.name;
  }
  EXPECT_EQ(actual.usbWaitTime, expected.usbWaitTime);
  EXPECT_EQ(actual.mainWaitTime, expected.mainWaitTime);
  EXPECT_EQ(actual.dspWaitTime, expected.dspWaitTime);
  EXPECT_EQ(actual.tableWaitTime, expected.tableWaitTime);
  EXPECT_EQ(actual.dispWaitTime, expected.dispWaitTime);
  EXPECT_EQ(actual.retryCount, expected.retryCount);
  EXPECT_EQ(actual.densityLami, expected.densityLami);
  EXPECT_EQ(actual.forceDownload, expected.forceDownload);
}

class ReadUpgradeSettingsTest : public ::testing::Test {
 protected:
  // Entering the folder first makes every relative settings name in the tests resolve inside it.
  void SetUp() override { folder_.Enter(); }
  test::TempFolder folder_;
};

// Each case gets its own numbered file name, so no case can read a file an earlier case wrote. The
// "no file" case writes nothing, and the read must still succeed with all defaults.
TEST_F(ReadUpgradeSettingsTest, FillsPathsAndNumbersButNoSize) {
  // 250 letters, a backslash and 14 more characters make 265, past the 259 the reader keeps, so
  // the expectation holds only the first 259 characters.
  const std::string longPath = std::string(250, 'd') + "\\0123456789.bin";
  const std::string longIni = "[MAIN_NEWPCB]\r\nFILEPATH=" + longPath + "\r\n";
  struct Case {
    const char* name;
    const char* ini;  // null: there is no settings file
    std::function<void(UpgradeSettings&)> change;
  } cases[] = {
      {"no file", nullptr, [](UpgradeSettings&) {}},
      {"every key, each in its field",
       "[USB]\nFILEPATH=u.bin\n[MAIN_OLDPCB]\nFILEPATH=o.bin\n[MAIN_NEWPCB]\nFILEPATH=n.bin\n"
       "[DSP]\nFILEPATH=d.bin\n[TABLE]\nFILEPATH=t.bin\n"
       "[TIME]\nUSB_WAIT_TIME=1\nMAIN_WAIT_TIME=2\nDSP_WAIT_TIME=3\nTABLE_WAIT_TIME=4\n"
       "DISP_WAIT_TIME=5\n[RETRY]\nCOUNT=6\n[PARAM]\nDENSITY_LAMI=7\n"
       "[Force_FW_Download]\nForceDownlload=1\n",
       [](UpgradeSettings& s) {
         std::strcpy(s.usb.path, "u.bin");
         std::strcpy(s.mainOldPcb.path, "o.bin");
         std::strcpy(s.mainNewPcb.path, "n.bin");
         std::strcpy(s.dsp.path, "d.bin");
         std::strcpy(s.table.path, "t.bin");
         s.usbWaitTime = 1;
         s.mainWaitTime = 2;
         s.dspWaitTime = 3;
         s.tableWaitTime = 4;
         s.dispWaitTime = 5;
         s.retryCount = 6;
         s.densityLami = 7;
         s.forceDownload = 1;
       }},
      {"names in any letter case",
       "[main_oldpcb]\r\nfilepath=old.bin\r\n[Time]\r\nMain_Wait_Time=90000\r\n"
       "[FORCE_FW_DOWNLOAD]\r\nforcedownlload=1\r\n",
       [](UpgradeSettings& s) {
         std::strcpy(s.mainOldPcb.path, "old.bin");
         s.mainWaitTime = 90000;
         s.forceDownload = 1;
       }},
      {"quotes and blanks dropped",
       "[USB]\r\n  FILEPATH =  \"usb image.bin\"  \r\n[DSP]\r\nFILEPATH='C:\\fw\\dsp.bin'\r\n"
       "[TIME]\r\nDSP_WAIT_TIME = 45000 \r\n",
       [](UpgradeSettings& s) {
         std::strcpy(s.usb.path, "usb image.bin");
         std::strcpy(s.dsp.path, "C:\\fw\\dsp.bin");
         s.dspWaitTime = 45000;
       }},
      {"present empty value is an empty path", "[TABLE]\r\nFILEPATH=\r\n[MAIN_NEWPCB]\r\n",
       [](UpgradeSettings& s) { s.table.path[0] = '\0'; }},
      {"long value cut to 259", longIni.c_str(),
       [&](UpgradeSettings& s) {
         std::strcpy(s.mainNewPcb.path, longPath.substr(0, 259).c_str());
       }},
      {"force switch 2 is kept as it is", "[Force_FW_Download]\r\nForceDownlload=2\r\n",
       [](UpgradeSettings& s) { s.forceDownload = 2; }},
      {"force key with a single l is not read", "[Force_FW_Download]\r\nForceDownload=1\r\n",
       [](UpgradeSettings&) {}},
      {"retry count is only stored", "[RETRY]\r\nCOUNT=9\r\n",
       [](UpgradeSettings& s) { s.retryCount = 9; }},
  };

  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "upgrade" + std::to_string(++serial) + ".ini";
    if (c.ini != nullptr) folder_.Write(name, c.ini);
    UpgradeSettings settings = Untouched();
    // ok() is expected for every case here, a missing file included; only an overlong composed
    // path is refused.
    EXPECT_TRUE(ReadUpgradeSettings(settings, name.c_str()).ok());
    UpgradeSettings expected = Defaults();
    c.change(expected);
    ExpectSameSettings(settings, expected);
  }
}

// The name is always put behind the current directory; a composed path that would not fit in
// 259 characters is refused, not cut to a different file.
TEST_F(ReadUpgradeSettingsTest, ComposesTheNameBehindTheCurrentDirectory) {
  const std::string ini = "[PARAM]\r\nDENSITY_LAMI=80\r\n";
  // These are the characters left for the name once the directory and one separator are counted
  // within 259; for a 40-character directory that is 218.
  const std::size_t room = 259 - std::filesystem::current_path().string().size() - 1;
  // The names below need room - 4 and room - 3 letters, and this keeps those subtractions
  // positive.
  ASSERT_GT(room, 20u) << "the temporary folder's path is too long for this test";
  // fits is room characters long, making the composed path exactly 259; tooLong is one longer,
  // making 260.
  const std::string fits = std::string(room - 4, 'f') + ".ini";
  const std::string tooLong = std::string(room - 3, 'g') + ".ini";
  folder_.Write(fits, ini);
  folder_.Write("abs.ini", ini);
  // A full path is also put behind the current directory, so it is accepted but the read finds no
  // file there and gives defaults.
  struct Case {
    const char* what;
    std::string name;
    bool accepted;
    bool found;
  } cases[] = {
      {"relative name", "abs.ini", true, true},
      {"full path of an existing file", folder_.PathOf("abs.ini"), true, false},
      {"composed path of exactly 259", fits, true, true},
      {"composed path of 260", tooLong, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpgradeSettings settings = Untouched();
    const Result<void, SettingsNameError> read = ReadUpgradeSettings(settings, c.name.c_str());
    EXPECT_EQ(read.ok(), c.accepted);
    if (!read) {
      EXPECT_EQ(read.error(), SettingsNameError::kTooLong);
    }
    // A refused read must leave the compared fields at the marker. An accepted one gives defaults,
    // with the density from the file when it was found.
    UpgradeSettings expected = c.accepted ? Defaults() : Untouched();
    if (c.found) expected.densityLami = 80;
    ExpectSameSettings(settings, expected);
  }
}

// An empty file counts as readable and gives all defaults. A missing name, a directory, and the
// empty name, which composes to the current directory itself, do not.
TEST_F(ReadUpgradeSettingsTest, TellsWhetherTheComposedFileCanBeRead) {
  folder_.Write("empty.ini", "");
  folder_.Write("upgrade.ini", "[PARAM]\r\nDENSITY_LAMI=80\r\n");
  std::filesystem::create_directory(folder_.PathOf("folder.ini"));
  struct Case {
    const char* name;
    bool readable;
  } cases[] = {
      {"upgrade.ini", true},  {"empty.ini", true},                 // all defaults, as ever
      {"missing.ini", false}, {"folder.ini", false}, {"", false},  // the current directory itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string, SettingsNameError> path = ComposeSettingsPath(c.name);
    ASSERT_TRUE(path.ok());
    // The composed path equals the temporary folder's path of the name, since SetUp made that
    // folder current.
    EXPECT_EQ(*path, folder_.PathOf(c.name));
    EXPECT_EQ(CanReadSettingsFile(path->c_str()), c.readable);
  }
  const Result<std::string, SettingsNameError> tooLong =
      ComposeSettingsPath(std::string(260, 'n').c_str());
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error(), SettingsNameError::kTooLong);
}

#if !defined(_WIN32)
TEST(CanReadSettingsFile, AFileThatOpensButCannotBeReadCannot) {
  // Reading this one fails at its first byte, whoever runs the test (root included).
  EXPECT_FALSE(CanReadSettingsFile("/proc/self/mem"));
}
#endif

}  // namespace
}  // namespace vn
