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

// A server may escape an echoed secret its own way: every character may come
// as it is or as any JSON escape of it.
TEST(Redact, FindsSecretsInAnyJSONEscaping) {
  using Secrets = std::vector<Secret>;
  const Secrets umlauts = {{"pässwörd-123", Secret::kChosen}};
  struct Case {
    std::string in;
    Secrets secrets;
    std::string want;
  };
  const Case cases[] = {
      {R"(bad password p\u00e4ssw\u00f6rd-123)", umlauts, "bad password <redacted>"},
      {R"(bad password p\u00E4ssw\u00F6rd-123)", umlauts, "bad password <redacted>"},
      {R"(p\u00e4sswörd\u002d123 and pässw\u00f6rd-123)", umlauts, "<redacted> and <redacted>"},
      {R"(\u0070\u00e4\u0073\u0073\u0077\u00f6\u0072\u0064\u002d\u0031\u0032\u0033.)", umlauts,
       "<redacted>."},
      {R"({"detail":"my\/secret\/pw9"})",
       {{"my/secret/pw9", Secret::kChosen}},
       R"({"detail":"<redacted>"})"},
      // Characters above U+FFFF come as a surrogate pair.
      {R"(key-\ud83d\ude00-x key-\uD83D\uDE00-x)", {{"key-😀-x"}}, "<redacted> <redacted>"},
      // The short escapes, and the same characters as \u escapes.
      {R"(a\"b\\c\/d\n\t\r\b\f)", {{"a\"b\\c/d\n\t\r\b\f"}}, "<redacted>"},
      {R"(a\u0022b\u005cc\u002fd\u000A\u0009\u000d\u0008\u000C)",
       {{"a\"b\\c/d\n\t\r\b\f"}},
       "<redacted>"},
      // A backslash in the secret is found as it is and escaped; the longer
      // reading is hidden, so no half of an escape is left behind.
      {R"(a\b and a\\b)", {{"a\\b"}}, "<redacted> and <redacted>"},
      {R"(ab\\ x)", {{"ab\\"}}, "<redacted> x"},
      {R"(a\\nb)", {{"a\\nb"}}, "<redacted>"},
      // Escapes of other characters, broken escapes and a lone half of a
      // surrogate pair spell nothing.
      {R"(p\u00e5ssw\u00f6rd-123)", umlauts, R"(p\u00e5ssw\u00f6rd-123)"},
      {R"(p\u00g4ssw\u00f6rd-123)", umlauts, R"(p\u00g4ssw\u00f6rd-123)"},
      {R"(p\u00e4ssw\u00f6rd-12)", umlauts, R"(p\u00e4ssw\u00f6rd-12)"},
      {R"(key-\ud83d-x key-\ude00-x)", {{"key-😀-x"}}, R"(key-\ud83d-x key-\ude00-x)"},
      {R"(x\y)", {{"xy"}}, R"(x\y)"},
      // Still one pass, longest secret first, whatever the escaping.
      {R"(key\u002dabc and k\u0065y)", {{"key"}, {"key-abc"}}, "<redacted> and <redacted>"},
      {R"(tok\u002d1 x)", {{"tok-1"}, {"d> "}}, "<redacted> x"},
      // Short chosen secrets are still not looked for.
      {R"(wr\u006fng username or password)",
       {{"wrong", Secret::kChosen}},
       R"(wr\u006fng username or password)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Redact(c.in, c.secrets), c.want) << c.in;
}

}  // namespace
}  // namespace quelmo::lib
