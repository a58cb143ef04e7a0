/*
 * Table-driven check of RoffText in which a failing case reports its input. The cases pin the
 * line-start rule (applied only after a newline), four-byte runes written as five hex digits, and
 * an undecodable byte written as \[uFFFD].
 */
#include "cmd/quelmo-docs/roff.h"

#include <gtest/gtest.h>

namespace quelmo::docs {
namespace {

TEST(RoffTextTest, EscapesWhatRoffWouldReadDifferently) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain words", "plain words"},        {"quelmo --json", "quelmo \\-\\-json"},
      {"C:\\Users", "C:\\eUsers"},           {".quelmo is hidden", "\\&.quelmo is hidden"},
      {"'quoted' here", "\\&'quoted' here"}, {"a.b\n.c\n'd", "a.b\n\\&.c\n\\&'d"},
      {"查看", "\\[u67E5]\\[u770B]"},        {"caf\xC3\xA9", "caf\\[u00E9]"},
      {"\xF0\x9F\x98\x80", "\\[u1F600]"},    {"bad\xFF", "bad\\[uFFFD]"},
  };
  for (const Case& c : cases) EXPECT_EQ(RoffText(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::docs
