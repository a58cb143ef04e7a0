#include "lib/format.h"

#include <gtest/gtest.h>

#include "lib/quote.h"

namespace quelmo::lib {
namespace {

TEST(Sprintf, Verbs) {
  using std::chrono::milliseconds;
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {Sprintf("%s=%d", "a", 42), "a=42"},
      {Sprintf("%q", "frobnicate"), "\"frobnicate\""},
      {Sprintf("%v", Duration(milliseconds(1500))), "1.5s"},
      {Sprintf("%.1f ms", 12.345), "12.3 ms"},
      {Sprintf("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
      {Sprintf("%-4s|", "中文"), "中文  |"},  // width counts characters
      {Sprintf("%03d", 7), "007"},
      {Sprintf("%x", 255), "ff"},
      {Sprintf("%t", true), "true"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%s %s", "one"), "one %!s(MISSING)"},
      {Sprintf("%v %v", 1e6, 0.5), "1e+06 0.5"},
      {Sprintf("%q", 'x'), "'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Quote, GoEscapes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {std::string("\x00\x7f", 2), "\"\\x00\\x7f\""},
      {"\xff", "\"\\xff\""},
      {"设置", "\"设置\""},
      {"\u200b\u00a0", "\"\\u200b\\u00a0\""},
      {"\U0001F600", "\"\U0001F600\""},
      {"\U000F0000", "\"\\U000f0000\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::lib
