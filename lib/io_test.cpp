/*
 * Checks that ReadAll stops exactly at its limit however the source splits its bytes, and that an
 * error empties ReadAll's value while ReadInto keeps what came before it.
 */
#include "lib/io.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/piece_reader.h"

namespace quelmo::lib {
namespace {

using quelmo::testing::PieceReader;

TEST(ReadAll, UpToTheLimit) {
  const std::string body(100000, 'x');
  struct Case {
    const char* name;
    int64_t limit;
    size_t want;
  };
  const Case cases[] = {
      {"no limit", INT64_MAX, body.size()},
      {"a limit of the exact size", 100000, body.size()},
      {"a limit below the size", 70000, 70000},
      {"a limit of nothing", 0, 0},
  };
  for (const Case& c : cases) {
    // Each limit is run with pieces of 7 bytes and of 1 MiB, far below and far above the
    // 100000-byte body.
    for (size_t piece : {size_t{7}, size_t{1} << 20}) {
      PieceReader r(body, piece);
      Result<std::string> got = ReadAll(r, c.limit);
      ASSERT_FALSE(got.err) << c.name;
      EXPECT_EQ(got.value, body.substr(0, c.want)) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(ReadAll, AnErrorLeavesNoValueButReadIntoKeepsWhatCameBefore) {
  PieceReader all("partial", 3, Error::New("connection reset"));
  Result<std::string> got = ReadAll(all);
  EXPECT_EQ(got.err.message(), "connection reset");
  EXPECT_EQ(got.value, "");

  PieceReader into("partial", 3, Error::New("connection reset"));
  std::string kept = "before:";
  // ReadInto appends after the existing text rather than replacing it.
  EXPECT_EQ(ReadInto(into, kept).message(), "connection reset");
  EXPECT_EQ(kept, "before:partial");
}

}  // namespace
}  // namespace quelmo::lib
