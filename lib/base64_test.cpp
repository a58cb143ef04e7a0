/*
 * Checks both codec directions on fixed pairs covering every padding length, then checks that
 * malformed text fails with the decoder's byte-position message.
 */
#include "lib/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelmo::lib {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, RoundTripsEveryPaddingLength) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(Bytes(c.plain)), c.encoded);
    Result<std::vector<uint8_t>> r = Base64Decode(c.encoded);
    EXPECT_FALSE(r.err) << c.encoded;
    EXPECT_EQ(r.value, Bytes(c.plain)) << c.encoded;
  }
  // A CRLF between groups is skipped, so decoding still yields "foob".
  EXPECT_EQ(Base64Decode("Zm9v\r\nYg==").value, Bytes("foob"));
}

TEST(Base64, RejectsMalformedText) {
  // The inputs cover a short group, short and surplus padding, a stray byte, data after padding,
  // the URL-safe '-' and padding first.
  const char* bad[] = {"Zg", "Zg=", "Z===", "Zm9v!", "Zg==Zg==", "Zm9-", "=Zg="};
  for (const char* in : bad) {
    Result<std::vector<uint8_t>> r = Base64Decode(in);
    EXPECT_NE(r.err.message().find("illegal base64 data at input byte"), std::string::npos) << in;
  }
}

}  // namespace
}  // namespace quelmo::lib
