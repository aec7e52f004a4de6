/*
 * Tests the driver entry point through a fake host: argument handling, reading the settings file,
 * checking image sizes, listing the files and loading the link library. It also tests the helpers
 * GetDirectoryPart and ImageFileSize. RunDriverTest moves into a temporary folder, and Prepare
 * writes upgrade.ini and empty image files there. Run records console clears as "<CLS>" and hands
 * the arguments to the tool. Expected output is assembled from the banner, the open-error prefix
 * and the file-list rows, and most tests also require the link to be untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "fixtures.h"
#include "images/image_file.h"
#include "temp_folder.h"
#include "test_host.h"

namespace vn {
namespace {

const std::string kBanner =
    "<CLS>VARNO 818 Photo Printer Firmware Package Upgrade\n"
    "Copyright (C) VARNO. All rights reserved.\n\n";
const std::string kOpenError = "File Data Open Error \n ";
const std::string kListHead = "Lists the files used to upgrade the firmware.\n";
const std::string kTooLong = "The settings file name is too long.\n";

// Builds the listing the driver prints after reading the settings: a heading, then one row per
// image in fixed order, each name followed by a space.
std::string FileList(const char* usb, const char* mainOld, const char* mainNew, const char* dsp,
                     const char* table) {
  return kListHead + "USB             :  " + usb + " \n" + "MAIN(Old PCB)   :  " + mainOld + " \n" +
         "MAIN(New PCB)   :  " + mainNew + " \n" + "DSP             :  " + dsp + " \n" +
         "TABLE           :  " + table + " \n";
}

// Runs the driver in a temporary current directory holding `upgrade.ini` (when given) and the
// named image files; the console clear shows in the output as "<CLS>".
class RunDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Enter(); }

  void Prepare(const char* ini, const std::vector<std::string>& images) {
    // A null ini writes nothing, so the driver sees no settings file.
    if (ini != nullptr) folder_.Write("upgrade.ini", ini);
    // Image files are created empty; the driver accepts zero-length images.
    for (const std::string& image : images) folder_.Write(image, "");
  }

  int Run(test::TestHost& t, std::vector<std::string> args) {
    // The lambda captures `t` by reference, so the host must outlive the run, which holds because
    // both live in the caller's scope.
    t.host.clearConsole = [&t]() { t.out += "<CLS>"; };
    return test::RunTool(t, std::move(args));
  }

  test::TempFolder folder_;
};

TEST_F(RunDriverTest, EndsBeforeTheFileListOnFailureOrWithoutArgument) {
  // 260 characters, one more than fits with a terminator in a 260-character buffer.
  const std::string longName(260, 'n');
  struct Case {
    const char* what;
    bool nt;
    const char* ini;
    std::vector<std::string> images;
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {"no argument", true, nullptr, {}, {"vn818fw.exe"}, "", 0},
      {"no argument, other family",
       false,
       nullptr,
       {},
       {"C:\\tools\\vn818fw.exe"},
       "PATH = C:\\tools\\\n",
       0},
      {"none in small letters is a file name",
       true,
       "[USB]\r\nFILEPATH=none\r\n",
       {},
       {"vn818fw", "upgrade.ini"},
       kBanner + kOpenError + "USB program file size error.\n",
       1},
      {"empty path",
       true,
       "[DSP]\r\nFILEPATH=\r\n",
       {},
       {"vn818fw", "upgrade.ini"},
       kBanner + kOpenError + "DSP program file size error.\n",
       1},
      {"a folder is no image",
       true,
       "[TABLE]\r\nFILEPATH=.\r\n",
       {},
       {"vn818fw", "upgrade.ini"},
       kBanner + kOpenError + "TABLE program file size error.\n",
       1},
      {"USB before MAIN old",
       true,
       "[MAIN_OLDPCB]\r\nFILEPATH=gone2\r\n[USB]\r\nFILEPATH=gone1\r\n",
       {},
       {"vn818fw", "upgrade.ini"},
       kBanner + kOpenError + "USB program file size error.\n",
       1},
      {"MAIN old before MAIN new",
       true,
       "[MAIN_NEWPCB]\r\nFILEPATH=gone2\r\n[MAIN_OLDPCB]\r\nFILEPATH=gone1\r\n",
       {},
       {"vn818fw", "upgrade.ini"},
       kBanner + kOpenError + "MAIN program (OLD PCB) file size error.\n",
       1},
      {"MAIN new before DSP, after a good USB",
       true,
       "[DSP]\r\nFILEPATH=gone2\r\n[MAIN_NEWPCB]\r\nFILEPATH=gone1\r\n[USB]\r\nFILEPATH=u.bin\r\n",
       {"u.bin"},
       {"vn818fw", "upgrade.ini"},
       kBanner + kOpenError + "MAIN program (NEW PCB) file size error.\n",
       1},
      {"DSP before TABLE",
       true,
       "[TABLE]\r\nFILEPATH=gone2\r\n[DSP]\r\nFILEPATH=gone1\r\n",
       {},
       {"vn818fw", "upgrade.ini"},
       kBanner + kOpenError + "DSP program file size error.\n",
       1},
      {"settings name past the buffer", true, nullptr, {}, {"vn818fw", longName}, kTooLong, 1},
      {"settings name that fits only without the directory",
       true,
       nullptr,
       {},
       {"vn818fw", longName.substr(0, 259)},
       kTooLong,
       1},
      {"directory of the program and name past the buffer",
       false,
       nullptr,
       {},
       {"C:\\" + std::string(200, 'p') + "\\vn818fw.exe", longName.substr(0, 56)},
       "PATH = C:\\" + std::string(200, 'p') + "\\\n" + kTooLong,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    // All cases share one folder, so the previous case's settings file is removed first. The
    // error_code overload keeps a missing file from throwing.
    std::filesystem::remove("upgrade.ini", ignored);
    Prepare(c.ini, c.images);
    test::TestHost t;
    t.nt = c.nt;
    EXPECT_EQ(Run(t, c.args), c.status);
    EXPECT_EQ(t.out, c.out);
    // Every one of these exits happens before the printer link is used.
    EXPECT_TRUE(t.link.calls.empty());
  }
}

TEST_F(RunDriverTest, NoArgumentSaysOnStandardErrorHowToGetHelp) {
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "NT family" : "other family");
    test::TestHost t;
    t.nt = nt;
    EXPECT_EQ(Run(t, {"C:\\tools\\vn818fw.exe"}), 0);
    EXPECT_EQ(t.out, nt ? "" : "PATH = C:\\tools\\\n");
    // Both host families print this hint to standard error, while the PATH line for other families
    // still goes to standard output.
    EXPECT_EQ(t.err, "vn818fw: no settings file given, nothing done; see vn818fw --help\n");
  }
  // A settings file given says nothing of the kind.
  test::TestHost t;
  // Only the standard error output matters here; the run itself fails on the missing file.
  Run(t, {"vn818fw", "missing.ini"});
  EXPECT_EQ(t.err, "");
}

TEST_F(RunDriverTest, ListsTheFilesThenRunsTheUpgrade) {
  Prepare(
      "[USB]\r\nFILEPATH=u.bin\r\n[MAIN_OLDPCB]\r\nFILEPATH=o.bin\r\n[MAIN_NEWPCB]\r\n"
      "FILEPATH=n.bin\r\n[DSP]\r\nFILEPATH=d.bin\r\n[TABLE]\r\nFILEPATH=t.bin\r\n",
      {"u.bin", "o.bin", "n.bin", "d.bin", "t.bin"});
  const std::string allFiles = kBanner + FileList("u.bin", "o.bin", "n.bin", "d.bin", "t.bin");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool linkLoads;
    bool linkOpens;
    std::string out;  // what the driver prints; the upgrade run's lines may follow
    int status;
  } cases[] = {
      {"zero-length images, further arguments ignored",
       {"vn818fw", "upgrade.ini", "x", "y"},
       true,
       true,
       allFiles,
       0},
      {"link library not loadable",
       {"vn818fw", "upgrade.ini"},
       false,
       true,
       allFiles + "Cannot load the printer link library (test)\n",
       1},
      {"upgrade run that failed", {"vn818fw", "upgrade.ini"}, true, false, allFiles, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestHost t;
    t.linkLoads = c.linkLoads;
    t.linkLoadReason = "Cannot load the printer link library (test)";
    // Making the first LinkOpen fail makes the upgrade run fail after the listing, and the status
    // becomes 1.
    if (!c.linkOpens) t.link.script["LinkOpen"].push_back({0, 1004});
    EXPECT_EQ(Run(t, c.args), c.status);
    // Without the library the output must match exactly and no link call may happen. With it, only
    // the prefix is compared because the upgrade run prints more, and the first link call must be
    // LinkOpen.
    if (!c.linkLoads) {
      EXPECT_EQ(t.out, c.out);
      EXPECT_TRUE(t.link.calls.empty());
    } else {
      EXPECT_EQ(t.out.substr(0, c.out.size()), c.out);
      // The empty check keeps front() from being called on an empty call log.
      EXPECT_EQ(t.link.calls.empty() ? "" : t.link.calls.front(), "LinkOpen");
    }
  }
}

// A settings file that cannot be read is said so, before anything else, and no printer is
// touched; an empty one still configures nothing, as ever.
TEST_F(RunDriverTest, ASettingsFileThatCannotBeReadEndsTheRun) {
  // An empty settings file lists "None" for every image and still goes on to open the link.
  const std::string noFiles = kBanner + FileList("None", "None", "None", "None", "None");
  struct Case {
    const char* what;
    std::function<void(test::TempFolder&)> prepare;
    int status;
  } cases[] = {
    {"missing", [](test::TempFolder&) {}, 1},
    {"a folder",
     [](test::TempFolder& f) { std::filesystem::create_directory(f.PathOf("upgrade.ini")); }, 1},
#if defined(__linux__)
    // Opens, but every read fails (EIO), also for root, whom permission bits do not stop.
    {"opens but cannot be read",
     [](test::TempFolder& f) {
       std::filesystem::create_symlink("/proc/self/mem", f.PathOf("upgrade.ini"));
     },
     1},
#endif
    {"empty: all defaults", [](test::TempFolder& f) { f.Write("upgrade.ini", ""); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so a directory or link made by one case cannot leak into the
    // next.
    test::TempFolder folder;
    folder.Enter();
    c.prepare(folder);
    test::TestHost t;
    t.link.printers.push_back(test::Printer());
    // "--keep-going" does not turn an unreadable settings file into a success.
    EXPECT_EQ(Run(t, {"vn818fw", "upgrade.ini", "--keep-going"}), c.status);
    if (c.status == 1) {
      // The message names the file by its absolute path under the current folder and is the only
      // output, with no banner.
      EXPECT_EQ(t.out, "The settings file " +
                           (std::filesystem::current_path() / "upgrade.ini").string() +
                           " cannot be read.\n");
      EXPECT_TRUE(t.link.calls.empty());
    } else {
      EXPECT_EQ(t.out.substr(0, noFiles.size()), noFiles);
      EXPECT_EQ(t.link.calls.front(), "LinkOpen");
    }
  }
}

// GetDirectoryPart copies everything up to and including the last backslash into a 260-character
// buffer. Forward slashes do not count as separators. 258 characters plus a backslash is 259 and
// fits with the terminator, while 259 plus a backslash does not. In that case the function returns
// false and leaves an empty string, which the preset 'X' in dest proves.
TEST(GetDirectoryPart, KeepsUpToTheLastBackslash) {
  struct Case {
    std::string path;
    bool fits;
    std::string dir;
  } cases[] = {
      {"C:\\tools\\vn818fw.exe", true, "C:\\tools\\"},
      {"vn818fw.exe", true, ""},
      {"/usr/local/bin/vn818fw", true, ""},  // only the backslash separates
      {"a\\b\\", true, "a\\b\\"},
      {"\\", true, "\\"},
      {"", true, ""},
      {std::string(258, 'd') + "\\" + std::string(300, 'f'), true, std::string(258, 'd') + "\\"},
      {std::string(259, 'd') + "\\x.exe", false, ""},
  };
  for (const Case& c : cases) {
    char dest[260];
    dest[0] = 'X';
    EXPECT_EQ(GetDirectoryPart(dest, c.path.c_str()), c.fits) << c.path;
    EXPECT_EQ(std::string(dest), c.dir) << c.path;
  }
}

// ImageFileSize returns the size only up to 0x7FFFFFFF. A file of 2^31 bytes or more fails with
// kUnknown rather than being cut to 32 bits, which is why 4 GiB plus 5 bytes must not read as 5. A
// missing file fails with kCannotOpen.
TEST(ImageFileSize, MeasuresOrFailsWithoutTruncating) {
  test::TempFolder folder;
  constexpr auto kCannotOpen = ImageSizeError::kCannotOpen;
  constexpr auto kUnknown = ImageSizeError::kUnknown;
  struct Case {
    const char* what;
    std::uintmax_t length;  // 0 with `exists` false: no file at all
    bool exists;
    std::optional<std::uint32_t> size;
    ImageSizeError error;  // without a size
  } cases[] = {
      {"no file", 0, false, std::nullopt, kCannotOpen},
      {"empty file", 0, true, 0, {}},
      {"small file", 5, true, 5, {}},
      {"largest size", 0x7FFFFFFFu, true, 0x7FFFFFFF, {}},
      {"2 GiB does not fit", 0x80000000u, true, std::nullopt, kUnknown},
      {"4 GiB and 5 bytes is not 5", 0x100000005u, true, std::nullopt, kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = folder.PathOf("image.bin");
    std::error_code ignored;
    // Each case starts with no image file, so the "no file" case truly has none.
    std::filesystem::remove(path, ignored);
    if (c.exists) {
      folder.Write("image.bin", "");
      std::filesystem::resize_file(path, c.length);  // sparse: no disk space is used
    }
    const Result<std::uint32_t, ImageSizeError> size = ImageFileSize(path.c_str());
    if (c.size) {
      ASSERT_TRUE(size);
      EXPECT_EQ(*size, *c.size);
    } else {
      ASSERT_FALSE(size);
      EXPECT_EQ(size.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace vn
