// SHA-256 by the system's library, against the published test vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "temp_folder.h"

namespace vn {
namespace {

// Turns each byte into two lowercase hex digits, high half first, matching the form of the
// expected digests; 0xBA becomes "ba".
std::string Hex(const platform::Sha256Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

const std::string kMillionA(1000000, 'a');

struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"a million a", kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectorsFromBufferPiecesAndFile) {
  test::TempFolder folder;
  for (const Vector& vector : kVectors) {
    SCOPED_TRACE(vector.name);
    platform::Sha256Digest digest{};
    platform::Status status =
        platform::Sha256Buffer(vector.message.data(), vector.message.size(), digest);
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_EQ(Hex(digest), vector.digest);

    // Fed in uneven pieces, the pieces' seams must not show.
    platform::Sha256 hash;
    // Piece sizes run 1, 4, 13, 40, 121 and on, each three times the last plus one, so seams land
    // at uneven offsets. The min clamps the last piece, so "abc" goes in as 1 byte and then 2.
    for (std::size_t at = 0, piece = 1; at < vector.message.size();
         at += piece, piece = piece * 3 + 1) {
      std::size_t size = std::min(piece, vector.message.size() - at);
      status = hash.Update(vector.message.data() + at, size);
      ASSERT_TRUE(status.ok()) << status.reason();
    }
    platform::Sha256Digest pieces{};
    status = hash.Finish(pieces);
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_EQ(Hex(pieces), vector.digest);

    platform::Sha256Digest file{};
    // Write gives back the path of the file it wrote, which is then hashed straight from disk.
    status = platform::Sha256File(folder.Write("message.bin", vector.message), file);
    ASSERT_TRUE(status.ok()) << status.reason();
    EXPECT_EQ(Hex(file), vector.digest);
  }
}

// Once Finish has run, both a further Update and a second Finish must fail.
TEST(Sha256, FinishedHashRefusesMoreAndMissingFileSaysWhy) {
  platform::Sha256 hash;
  platform::Sha256Digest digest{};
  ASSERT_TRUE(hash.Finish(digest).ok());
  const platform::Status fed = hash.Update("x", 1);
  EXPECT_FALSE(fed.ok());
  EXPECT_EQ(fed.reason(), "the hash is already finished");
  EXPECT_FALSE(hash.Finish(digest).ok());

  test::TempFolder folder;
  const platform::Status missing = platform::Sha256File(folder.PathOf("missing.bin"), digest);
  EXPECT_FALSE(missing.ok());
  // Only a non-empty reason is required; its wording is not fixed.
  EXPECT_FALSE(missing.reason().empty());
}

}  // namespace
}  // namespace vn
