/*
 * Table tests for path text. They cover how CleanPath normalizes drives, rooted and relative paths
 * and shares, DirOf's parent with its kept root, JoinPath's skipping of empty parts, and
 * IsAbsPath's split between absolute and drive- or root-relative forms.
 */
#include "cmd/launcher/path.h"

#include <gtest/gtest.h>

namespace quelmo::launcher {
namespace {

struct PathCase {
  std::wstring_view in;
  std::wstring_view want;
};

TEST(CleanPathTest, Table) {
  // Traces: "C:\..\x" drops ".." at the root and gives "C:\x"; "C:" has no elements and is not
  // rooted, so it gains "." and gives "C:.".
  const PathCase cases[] = {
      {L"C:\\Program Files\\Quelmo\\QuelmoDesktop.exe",
       L"C:\\Program Files\\Quelmo\\QuelmoDesktop.exe"},
      {L"C:/Program Files//Quelmo/./QuelmoDesktop.exe",
       L"C:\\Program Files\\Quelmo\\QuelmoDesktop.exe"},
      {L"C:\\Program Files\\Other\\..\\Quelmo\\", L"C:\\Program Files\\Quelmo"},
      {L"C:\\..\\x", L"C:\\x"},
      {L"C:\\", L"C:\\"},
      {L"C:", L"C:."},
      {L"\\dir\\", L"\\dir"},
      {L"a\\..\\..\\b", L"..\\b"},
      {L"", L"."},
      {L".\\", L"."},
      {L"\\\\host\\share\\dir\\..\\f", L"\\\\host\\share\\f"},
      {L"//host/share/x", L"\\\\host\\share\\x"},
      {L"\\\\host\\share", L"\\\\host\\share"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(CleanPath(c.in), c.want) << testing::PrintToString(std::wstring(c.in));
  }
}

TEST(DirOfTest, Table) {
  // DirOf cuts after the last separator and then cleans: "C:\a\\b.exe" cuts to "C:\a\\", which
  // cleans to "C:\a". A share path keeps its trailing separator because the rest is just a root.
  const PathCase cases[] = {
      {L"C:\\Program Files\\Quelmo\\QuelmoDesktop.exe", L"C:\\Program Files\\Quelmo"},
      {L"C:\\a\\\\b.exe", L"C:\\a"},
      {L"C:\\setup.exe", L"C:\\"},
      {L"\\\\host\\share\\setup.exe", L"\\\\host\\share\\"},
      {L"setup.exe", L"."},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(DirOf(c.in), c.want) << testing::PrintToString(std::wstring(c.in));
  }
}

TEST(JoinPathTest, JoinsWithOneSeparatorAndCleans) {
  EXPECT_EQ(JoinPath({L"C:\\Program Files", L"Quelmo", L"QuelmoDesktop.exe"}),
            L"C:\\Program Files\\Quelmo\\QuelmoDesktop.exe");
  EXPECT_EQ(JoinPath({L"C:\\Windows\\", L"System32"}), L"C:\\Windows\\System32");
  EXPECT_EQ(JoinPath({L"C:\\a", L"..", L"b"}), L"C:\\b");
  EXPECT_EQ(JoinPath({L"", L"x"}), L"x");
  // When every part is empty, CleanPath is skipped, so the result is "" rather than ".".
  EXPECT_EQ(JoinPath({L"", L""}), L"");
}

TEST(IsAbsPathTest, Table) {
  struct Case {
    std::wstring_view path;
    bool abs;
  };
  // "\\host" lacks a share name and "1:" is not a drive letter, so both have volume 0 and count as
  // relative.
  const Case cases[] = {
      {L"C:\\Windows", true},        {L"c:/Windows", true},   {L"\\\\host\\share", true},
      {L"\\\\host\\share\\x", true}, {L"C:Windows", false},   {L"C:", false},
      {L"\\Windows", false},         {L"Windows", false},     {L"", false},
      {L"\\\\host", false},          {L"1:\\Windows", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAbsPath(c.path), c.abs) << testing::PrintToString(std::wstring(c.path));
  }
}

}  // namespace
}  // namespace quelmo::launcher
