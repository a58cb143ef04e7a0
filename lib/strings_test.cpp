#include "lib/strings.h"

#include <gtest/gtest.h>

namespace quelmo::lib {
namespace {

TEST(TrimSpace, UnicodeWhiteSpaceOnBothEnds) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"  10.0.0.5 ", "10.0.0.5"},
      {"\xC2\xA0"
       "a b"
       "\xE3\x80\x80",
       "a b"},                             // NBSP, ideographic space
      {"\xE2\x80\xA8x\xC2\x85", "x"},      // line separator, NEL
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {"\xFF x \xFF", "\xFF x \xFF"},      // invalid bytes stay
      {" 中文 ", "中文"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
}

TEST(Join, SeparatorOnlyBetweenParts) {
  EXPECT_EQ(Join({}, "、"), "");
  EXPECT_EQ(Join({"a"}, "、"), "a");
  EXPECT_EQ(Join({"a", "", "c"}, "；"), "a；；c");
}

}  // namespace
}  // namespace quelmo::lib
