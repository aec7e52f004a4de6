// The platform layer's own promises, the same on Windows (run under Wine) and here.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "temp_folder.h"

namespace vn {
namespace {

// A block as the senders take it: null when it cannot be had.
unsigned char* Block(std::uint32_t bytes) {
  void* block = nullptr;
  const platform::Status status = platform::AllocImageBlock(bytes, block);
  EXPECT_EQ(status.ok(), block != nullptr) << status.reason();
  return static_cast<unsigned char*>(block);
}

TEST(ImageBlock, ZeroFilledUsableAndNoneForZeroBytes) {
  EXPECT_EQ(Block(0), nullptr);
  for (std::uint32_t bytes : {1u, 4096u, 3u * 1024u * 1024u + 7u}) {
    SCOPED_TRACE(bytes);
    unsigned char* block = Block(bytes);
    ASSERT_NE(block, nullptr);
    std::uint32_t nonZero = 0;
    for (std::uint32_t i = 0; i < bytes; ++i) nonZero += block[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    std::memset(block, 0xA5, bytes);  // the whole block is ours to write
    platform::FreeImageBlock(block);
  }
  // A block freed and taken again is handed out zero-filled once more.
  for (int round = 0; round < 2; ++round) {
    unsigned char* block = Block(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0] | block[63], 0);
    std::memset(block, 0xFF, 64);
    platform::FreeImageBlock(block);
  }
}

TEST(CurrentDirectory, RefusedWhenItDoesNotFit) {
  char buffer[260];
  const platform::Status status = platform::GetCurrentDirectory(buffer, sizeof buffer);
  ASSERT_TRUE(status.ok()) << status.reason();
  std::uint32_t length = static_cast<std::uint32_t>(std::strlen(buffer));
  ASSERT_GT(length, 0u);
  EXPECT_TRUE(platform::GetCurrentDirectory(buffer, length + 1).ok());  // just fits
  // No room for the terminator, and no room at all.
  EXPECT_FALSE(platform::GetCurrentDirectory(buffer, length).ok());
  EXPECT_FALSE(platform::GetCurrentDirectory(buffer, 0).ok());
}

// The failures that are cheap to provoke: each says why, on one line, which the tool may print.
TEST(PlatformFailure, SaysWhyOnOneLine) {
  test::TempFolder folder;
  const std::string missing = folder.PathOf("no-such-folder/file.txt");
  const struct Case {
    const char* what;
    std::function<platform::Status()> call;
  } cases[] = {
      {"the identity of a missing file",
       [&] {
         platform::FileIdentity identity;
         return platform::IdentifyFile(missing, identity);
       }},
      {"appending to a file in a missing folder",
       [&] {
         platform::AppendFile file;
         platform::Status status = file.Open(missing);
         EXPECT_FALSE(file.IsOpen());
         return status;
       }},
      {"appending to a folder",
       [&] {
         platform::AppendFile file;
         return file.Open(folder.path().string());
       }},
      {"a line to a file not open",
       [] {
         platform::AppendFile file;
         return file.AppendLine("x\n");
       }},
      {"syncing a file not open",
       [] {
         platform::AppendFile file;
         return file.Sync();
       }},
      {"a missing library",
       [&] {
         platform::Library library;
         platform::Status status = platform::OpenLibrary(missing, library);
         EXPECT_EQ(library, nullptr);
         return status;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::Status status = c.call();
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.reason().empty());
    EXPECT_EQ(status.reason().find_first_of("\r\n"), std::string::npos) << status.reason();
  }
}

// A lock's name becomes a file name here and a mutex name on Windows: one rule for both, and
// never a name that is a folder.
TEST(MachineLockLocation, NamesThatAreNoPlainFileNames) {
  const struct Case {
    const char* name;
    const char* plain;
  } cases[] = {
      {"vn818fw", "vn818fw"}, {"a b/c\\d:e", "a_b_c_d_e"}, {"", "_"}, {".", "_."}, {"..", "_.."},
      {"...", "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(_WIN32)
    EXPECT_EQ(platform::MachineLockLocation(c.name), std::string("Global\\") + c.plain);
#else
    const std::string location = platform::MachineLockLocation(c.name);
    const std::string file = std::string("/") + c.plain + ".lock";
    ASSERT_GE(location.size(), file.size());
    EXPECT_EQ(location.substr(location.size() - file.size()), file);
#endif
  }
}

TEST(PlatformStatus, AFailureNeverReadsAsSuccess) {
  EXPECT_TRUE(platform::Status().ok());
  EXPECT_TRUE(platform::Status::Ok().reason().empty());
  EXPECT_EQ(platform::Status::Failure("the disk is full").reason(), "the disk is full");
  const platform::Status unexplained = platform::Status::Failure("");
  EXPECT_FALSE(unexplained.ok());
  EXPECT_FALSE(unexplained.reason().empty());
}

class FileLengthTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // A file of `length` bytes whose only written byte is its last (sparse where the file system
  // allows it, so even a large one costs next to no disk space).
  bool Make(std::int64_t length) {
    // In the test's working folder, the build's own, named by the test: tests may run at once.
    path_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".bin";
    file_ = std::fopen(path_.string().c_str(), "w+b");
    if (file_ == nullptr) return false;
    if (length == 0) return true;
#if defined(_WIN32)
    if (_fseeki64(file_, length - 1, SEEK_SET) != 0) return false;
#else
    if (fseeko(file_, static_cast<off_t>(length - 1), SEEK_SET) != 0) return false;
#endif
    if (std::fputc('x', file_) == EOF || std::fflush(file_) != 0) return false;
    std::rewind(file_);
    return true;
  }
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

TEST_F(FileLengthTest, SmallAndEmptyFilesAndBackAtTheStart) {
  for (std::int64_t length : {0, 1, 100000}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(Make(length));
    std::int64_t measured = -1;
    EXPECT_TRUE(platform::FileLength(file_, measured).ok());
    EXPECT_EQ(measured, length);
    // The caller reads the image from the start after measuring it.
    if (length > 0) {
      EXPECT_EQ(std::fgetc(file_), length == 1 ? 'x' : 0);
    }
    std::fclose(file_);
    file_ = nullptr;
  }
}

TEST_F(FileLengthTest, PastTwoGibibytesGivesTheTrueLength) {
  const std::int64_t length = (std::int64_t{1} << 31) + 4096;  // beyond a 32-bit long
  if (!Make(length)) GTEST_SKIP() << "cannot make a file of " << length << " bytes here";
  std::int64_t measured = -1;
  const platform::Status status = platform::FileLength(file_, measured);
  EXPECT_TRUE(status.ok()) << status.reason();
  EXPECT_EQ(measured, length);
}

}  // namespace
}  // namespace vn
