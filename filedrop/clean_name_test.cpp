/*
 * Tests what CleanName accepts, refuses and shortens, and how Candidate numbers a taken name.
 */
#include "filedrop/clean_name.h"

#include <gtest/gtest.h>

#include <string>

#include "filedrop/name_parts.h"

namespace quelmo::filedrop {
namespace {

TEST(CleanName, AcceptsAndRewrites) {
  struct Case {
    std::string in, want;
  };
  // Trimming comes before the rewrite; inner or trailing dots and non-ASCII letters pass
  // unchanged.
  const Case cases[] = {
      {"  a:b.txt  ", "a_b.txt"},      {"报告 2024.pdf", "报告 2024.pdf"},
      {"<>:\"|?*.txt", "_______.txt"}, {"a..b", "a..b"},
      {"trailing.", "trailing."},
  };
  for (const Case& c : cases) {
    lib::Result<std::string> got = CleanName(c.in);
    ASSERT_FALSE(got.err) << c.in << ": " << got.err.message();
    EXPECT_EQ(got.value, c.want) << c.in;
  }
}

TEST(CleanName, RefusesNamesThatLeaveOrHide) {
  // Each trips one refusal: blank after trimming, a leading dot, a separator, bytes that do not
  // decode, or a C0 or C1 control such as tab, DEL or U+0085; the last is built with its length so
  // the NUL byte stays in.
  const std::string cases[] = {
      "",        "   ",        ".",    "..",       ".profile",
      "a/b",     "a\\b",       "../x", "x\x01y",   "tab\there",
      "del\x7f", "c\xC2\x85x", "\xff", "bad\xC3(", std::string("nul\0x", 5)};
  for (const std::string& name : cases) {
    lib::Result<std::string> got = CleanName(name);
    ASSERT_TRUE(got.err) << "accepted " << name;
    EXPECT_EQ(got.err.message(), "文件名无效");
  }
}

TEST(CleanName, ShortensToTwoHundredBytes) {
  // A short extension stays; the part before it loses characters.
  lib::Result<std::string> pdf = CleanName(std::string(246, 'a') + ".pdf");
  ASSERT_FALSE(pdf.err);
  EXPECT_EQ(pdf.value, std::string(196, 'a') + ".pdf");

  // A 30-byte extension is cut from the end until 20 bytes are left; from
  // then on the part before it is shortened.
  const std::string ext30 = "." + std::string(29, 'e');
  lib::Result<std::string> longext = CleanName(std::string(220, 'a') + ext30);
  ASSERT_FALSE(longext.err);
  EXPECT_EQ(longext.value, std::string(180, 'a') + "." + std::string(19, 'e'));

  // Three-byte characters are never split: 199 bytes is as close as it gets.
  std::string han;
  // 270 bytes: 66 characters make 198, a 67th would make 201.
  for (int i = 0; i < 90; i++) han += "文";
  lib::Result<std::string> chars = CleanName(han);
  ASSERT_FALSE(chars.err);
  EXPECT_EQ(chars.value.size(), 198u);
  // 271 bytes; dropping 24 characters from the end leaves 199, with the leading 'a' kept.
  lib::Result<std::string> odd = CleanName("a" + han);
  ASSERT_FALSE(odd.err);
  EXPECT_EQ(odd.value.size(), 199u);
  EXPECT_EQ(odd.value.substr(0, 4), "a文");
}

TEST(NameParts, Candidates) {
  struct Case {
    std::string name;
    int n;
    std::string want;
  };
  const Case cases[] = {
      {"report.pdf", 1, "report.pdf"}, {"report.pdf", 2, "report (2).pdf"},
      {"notes", 2, "notes (2)"},       {".profile", 2, " (2).profile"},
      {"a.tar.gz", 3, "a.tar (3).gz"}, {"dir.d\\file", 999, "dir.d\\file (999)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Candidate(c.name, c.n), c.want) << c.name;
}

}  // namespace
}  // namespace quelmo::filedrop
