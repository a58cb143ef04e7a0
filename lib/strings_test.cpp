#include "lib/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
      // A lone byte of the C1 range is an eight-bit control: 0x9b starts a sequence.
      {"refused \x9b"
       "2J\x80\x9f end",
       "refused \\x9b"
       "2J\\x80\\x9f end"},
      {"caf\xE9 \xA0\xC3", "caf\xE9 \xA0\xC3"},  // a legacy encoding still reads
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.in), c.want) << c.in;
}

// Printable runs are taken many bytes at a time: a control is found wherever it stands.
TEST(EscapeControls, FindsAControlAtEveryPlaceOfALongText) {
  const std::pair<std::string, std::string> controls[] = {{"\x1b", "\\x1b"},
                                                          {"\x7f", "\\x7f"},
                                                          {"\n", "\\n"},
                                                          {"\xC2\x85", "\\u0085"},
                                                          {"\x9b", "\\x9b"}};
  for (size_t at = 0; at < 40; at++) {
    for (const auto& [control, escaped] : controls) {
      std::string in(40, 'a');
      in.insert(at, control);
      std::string want(40, 'a');
      want.insert(at, escaped);
      EXPECT_EQ(EscapeControls(in), want) << at << " " << escaped;
    }
  }
}

TEST(Shorten, CutsByCharactersWithAnEllipsis) {
  EXPECT_EQ(Shorten("abcdef", 6), "abcdef");
  EXPECT_EQ(Shorten("abcdefg", 6), "abcdef…");
  EXPECT_EQ(Shorten("中文中文", 3), "中文中…");
  EXPECT_EQ(Shorten(std::string(5000, 'x'), 1000), std::string(1000, 'x') + "…");
}

TEST(Redact, HidesWhatCanBeToldFromWordsInOnePass) {
  using Secrets = std::vector<Secret>;
  auto chosen = [](const char* text) { return Secret{text, Secret::kChosen}; };
  struct Case {
    std::string in;
    Secrets secrets;
    std::string want;
  };
  const Case cases[] = {
      // Generated secrets are hidden whatever their length.
      {"auth=Bearer tok123 rejected", {{"tok123"}}, "auth=Bearer <redacted> rejected"},
      {"pw pw", {{"pw"}, {""}}, "<redacted> <redacted>"},
      {R"({"key":"a\"b"})", {{"a\"b"}}, R"({"key":"<redacted>"})"},
      {"nothing here", {{"secret"}}, "nothing here"},
      // The longest secret starting at a place wins, whatever the order given.
      {"key-abc and key", {{"key"}, {"key-abc"}}, "<redacted> and <redacted>"},
      // A marker is never searched again: neither a secret found inside
      // "<redacted>" nor one spanning its edge changes it.
      {"tok-1 red", {{"tok-1"}, {"red"}, {"act"}}, "<redacted> <redacted>"},
      {"tok-1 x", {{"tok-1"}, {"d> "}}, "<redacted> x"},
      {"ab", {{"a"}, {"<"}}, "<redacted>b"},
      // Short chosen secrets are not looked for: the server's words stay whole.
      {"wrong username or password", {chosen("wrong")}, "wrong username or password"},
      {R"({"error":"bad","mfaRequired":false})",
       {chosen("e")},
       R"({"error":"bad","mfaRequired":false})"},
      {"attempt 1 of 3", {chosen("1")}, "attempt 1 of 3"},
      {"a b", {chosen(" ")}, "a b"},
      {"code 424242 expired", {chosen("424242")}, "code 424242 expired"},
      {"长密码七个字符", {chosen("长密码七个字符")}, "长密码七个字符"},
      // Long chosen secrets are hidden, as typed and as a JSON string holds them.
      {"bad password hunter2!", {chosen("hunter2!")}, "bad password <redacted>"},
      {R"(echo "pa\"ss-word-1")", {chosen("pa\"ss-word-1")}, R"(echo "<redacted>")"},
      {"长密码有八个字符", {chosen("长密码有八个字符")}, "<redacted>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Redact(c.in, c.secrets), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::lib
