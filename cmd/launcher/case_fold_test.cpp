#include "cmd/launcher/case_fold.h"

#include <gtest/gtest.h>

namespace quelmo::launcher {
namespace {

TEST(EqualFoldTest, IgnoresLetterCaseAndNothingElse) {
  struct Case {
    std::wstring_view a;
    std::wstring_view b;
    bool equal;
  };
  const Case cases[] = {
      {L"", L"", true},
      {L"C:\\Program Files\\Quelmo", L"c:\\PROGRAM FILES\\quelmo", true},
      {L"Déjà vu", L"DÉJÀ VU", true},
      {L"ÿ", L"Ÿ", true},  // its capital lies far outside Latin-1
      {L"Łódź", L"ŁÓDŹ", true},
      {L"Ā", L"ā", true},
      {L"ā", L"Ă", false},  // neighbours in a run of alternating pairs
      {L"Программы", L"ПРОГРАММЫ", true},
      {L"σς", L"ΣΣ", true},
      {L"ａｂｃ", L"ＡＢＣ", true},
      {L"安装", L"安装", true},
      {L"安装", L"安裝", false},
      {L"[@", L"{`", false},  // 32 apart like letters, but not letters
      {L"ß", L"SS", false},   // its capital is two letters
      {L"abc", L"abd", false},
      {L"abc", L"abcd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << testing::PrintToString(std::wstring(c.a)) << " vs "
                                            << testing::PrintToString(std::wstring(c.b));
    EXPECT_EQ(EqualFold(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace quelmo::launcher
