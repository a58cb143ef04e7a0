/*
 * Table tests for Sprintf's verbs, for Textf escaping its arguments but not its format, and for
 * Quote's escaping of quotes, controls and invalid bytes.
 */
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
  // "%t" is no listed verb and shows the plain text; a %s without an argument leaves its marker;
  // 1e6 takes the exponent form while 0.5 stays plain.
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

// Only the layout may break lines or cells: every control character of an
// argument is escaped, widths count the escaped text, Verbatim opts out.
TEST(Textf, EscapesArgumentsNotLayout) {
  // Errorf's text keeps its raw line break; Textf escapes it when the error comes in as an
  // argument.
  const Error refused = Errorf("refused: %s", "a\nquelmo: forged");
  struct Case {
    std::string got, want;
  };
  // The last case shows that Sprintf, unlike Textf, passes control characters through; the
  // Verbatim case keeps its line breaks.
  const Case cases[] = {
      {Textf("%s\t%s\n", "a\tb", "\x1b[2J\a\r"), "a\\tb\t\\x1b[2J\\a\\r\n"},
      {Textf("%v", refused), "refused: a\\nquelmo: forged"},
      {Textf("%s|", "\u0085\x7f\u202e"), "\\u0085\\x7f\u202e|"},
      {Textf("%-6s|", "\x1b"), "\\x1b  |"},
      {Textf("%q", "\x1b"), "\"\\x1b\""},
      {Textf("%d %s", 7, "中文"), "7 中文"},
      {Textf("%s", Verbatim{"{\n  \"a\": 1\n}"}), "{\n  \"a\": 1\n}"},
      {Sprintf("%s", "\x1b"), "\x1b"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Quote, EscapesQuotesControlsInvisiblesAndBadBytes) {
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
