/*
 * Checks Sha256Hex against fixed digests for empty, short, two-block, NUL-byte and million-byte
 * inputs, and checks that Sha256 returns the same bytes in order.
 */
#include "lib/sys/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace quelmo::lib::sys {
namespace {

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string in, want;
  };
  // Each input is a std::string with an explicit size, so the NUL-byte case hashes one byte rather
  // than none.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Two blocks after padding.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // A NUL byte is data, not the end.
      {std::string(1, '\0'), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sha256Hex(c.in), c.want) << c.in.size() << " bytes";
  }
}

// The first, second and last bytes equal the leading and trailing hex pairs of the "abc" row,
// which fixes the byte order of the raw digest.
TEST(Sha256, DigestBytesMatchTheHexForm) {
  Sha256Digest d = Sha256("abc");
  EXPECT_EQ(d[0], 0xba);
  EXPECT_EQ(d[1], 0x78);
  EXPECT_EQ(d[31], 0xad);
}

}  // namespace
}  // namespace quelmo::lib::sys
