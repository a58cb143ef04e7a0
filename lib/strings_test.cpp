#include "lib/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(EscapeControls, ControlCharactersFromOutsideAreShownEscaped) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"laptop", "laptop"},
      {"中文 ok", "中文 ok"},
      {"\x1b]0;pwned\x07\x1b[2J", "\\x1b]0;pwned\\a\\x1b[2J"},
      {"bad\nquelmo: node is Running", "bad\\nquelmo: node is Running"},
      {"a\tb\rc\x7f", "a\\tb\\rc\\x7f"},
      {"next\xC2\x85line \xC2\x9b", "next\\u0085line \\u009b"},  // C1 controls
      {"\xC2\xA0\xFF", "\xC2\xA0\xFF"},                          // NBSP and invalid bytes stay
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.in), c.want) << c.in;
}

TEST(Shorten, CutsByCharactersWithAnEllipsis) {
  EXPECT_EQ(Shorten("abcdef", 6), "abcdef");
  EXPECT_EQ(Shorten("abcdefg", 6), "abcdef…");
  EXPECT_EQ(Shorten("中文中文", 3), "中文中…");
  EXPECT_EQ(Shorten(std::string(5000, 'x'), 1000), std::string(1000, 'x') + "…");
}

TEST(Redact, SecretsAreReplacedRawAndJSONEscaped) {
  struct Case {
    const char* in;
    std::vector<std::string> secrets;
    const char* want;
  };
  const Case cases[] = {
      {"auth=Bearer tok123 rejected", {"tok123"}, "auth=Bearer <redacted> rejected"},
      {"pw pw", {"pw", ""}, "<redacted> <redacted>"},
      {R"({"password":"a\"b"})", {"a\"b"}, R"({"password":"<redacted>"})"},
      {"key-abc and key", {"key", "key-abc"}, "<redacted> and <redacted>"},
      {"nothing here", {"secret"}, "nothing here"},
  };
  for (const Case& c : cases) EXPECT_EQ(Redact(c.in, c.secrets), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::lib
