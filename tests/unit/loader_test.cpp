#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "link/link_loader.h"
#include "platform/platform.h"
#include "temp_folder.h"

namespace vn {
namespace {

// The built simulator library sits next to this program, where the loader looks first.
TEST(LoadLinkLibrary, BindsTheLibraryBesideTheProgram) {
  // The simulator's built-in bench: one new-PCB printer SN000001.
  for (const char* name : {"VN818SIM_BENCH", "VN818SIM_FAULTS", "VN818SIM_STATE"}) {
#if defined(_WIN32)
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
  }
  LinkLoad load = LoadLinkLibrary();
  ASSERT_TRUE(load.link) << load.reason;
  const LinkApi& link = *load.link;

  LinkError err = 99;
  EXPECT_EQ(link.LinkClose(), 0);  // nothing open yet: harmless
  ASSERT_EQ(link.LinkOpen(kLinkPort, &err), 1);
  EXPECT_EQ(err, 0);
  unsigned char list[8 * 128] = {};
  ASSERT_EQ(link.LinkEnumPrinters(list) & 0xFFFF, 1);
  link.LinkSelectPrinter(list, &err);
  EXPECT_EQ(err, 0);
  unsigned char record[267] = {};
  std::uint32_t length = sizeof record;
  EXPECT_EQ(link.LinkGetInfo(PINFTAG_ENGID, record, &length), 1);
  EXPECT_EQ(std::memcmp(&record[1], "R7734100", 8), 0);
  EXPECT_EQ(link.LinkClose(), 1);
}

#if defined(_WIN32)
constexpr const char* kLibraryFile = "VN818upgrade.dll";
#else
constexpr const char* kLibraryFile = "libVN818upgrade.so";
#endif

// Only the program's own folder is searched. The current directory here is this program's
// folder, which holds the simulator library: a search that looked there would find it.
TEST(LoadLinkLibrary, LooksInTheProgramsFolderOnly) {
  test::TempFolder empty;
  test::TempFolder cwd;  // comes back to the current directory of before at its end
  cwd.Enter();
  std::filesystem::current_path(platform::ProgramFolder());
  ASSERT_TRUE(std::filesystem::exists(kLibraryFile));

  const std::string folder = empty.path().string();
  const std::string head = std::string("Cannot load the printer link library ") + kLibraryFile;
  struct Case {
    std::string programFolder;
    std::string start;  // the line starts so, and the system's reason follows
  } cases[] = {
      {folder, head + " from " + folder + ": "},
      {"", head + ": the program's own folder is not known"},
  };
  for (const Case& c : cases) {
    LinkLoad load = LoadLinkLibraryFrom(c.programFolder);
    EXPECT_FALSE(load.link);
    EXPECT_EQ(load.reason.rfind(c.start, 0), 0u) << load.reason;
    if (!c.programFolder.empty()) {
      EXPECT_GT(load.reason.size(), c.start.size()) << load.reason;
    }
    EXPECT_EQ(load.reason.find('\n'), std::string::npos);
  }
}

#if !defined(_WIN32)
TEST(LoadLinkLibrary, MissingLibraryOrOperationGivesItsLine) {
  struct Case {
    std::string file;
    const char* line;
  } cases[] = {
      {std::string(VN_SIM_BROKEN_DIR) + "/absent/libVN818upgrade.so",
       "Cannot load the printer link library libVN818upgrade.so: "},
      {std::string(VN_SIM_BROKEN_DIR) + "/libVN818upgrade.so",
       "The printer link library libVN818upgrade.so has no operation LinkSendBlock: "},
  };
  for (const Case& c : cases) {
    LinkLoad load = LoadLinkLibraryFile(c.file);
    EXPECT_FALSE(load.link);  // nothing left pointing into a closed library
    EXPECT_EQ(load.reason.rfind(c.line, 0), 0u) << load.reason;
    EXPECT_EQ(load.reason.find('\n'), std::string::npos);
  }
}
#endif

}  // namespace
}  // namespace vn
