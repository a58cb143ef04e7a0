/*
 * Tests QuoteArg against a table in both quoting modes, and checks that JoinCommandLine's output,
 * split back by a local model of the C runtime rules, gives back the original arguments.
 */
#include "lib/command_line.h"

#include <gtest/gtest.h>

namespace quelmo::lib {
namespace {

TEST(QuoteArgTest, Table) {
  struct Case {
    std::wstring_view arg;
    std::wstring_view when_needed;
    std::wstring_view always;
  };
  const Case cases[] = {
      {L"-NoProfile", L"-NoProfile", L"\"-NoProfile\""},
      {L"", L"\"\"", L"\"\""},
      {L"C:\\Program Files\\Quelmo\\QuelmoLauncher.ps1",
       L"\"C:\\Program Files\\Quelmo\\QuelmoLauncher.ps1\"",
       L"\"C:\\Program Files\\Quelmo\\QuelmoLauncher.ps1\""},
      {L"a\tb", L"\"a\tb\"", L"\"a\tb\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\"", L"\"say \\\"hi\\\"\""},
      {L"a\"b", L"\"a\\\"b\"", L"\"a\\\"b\""},
      // Backslashes count only before a quote, the closing one included.
      {L"a\\\\b", L"a\\\\b", L"\"a\\\\b\""},
      {L"C:\\dir\\", L"C:\\dir\\", L"\"C:\\dir\\\\\""},
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\"", L"\"C:\\my dir\\\\\""},
      {L"x\\\"y", L"\"x\\\\\\\"y\"", L"\"x\\\\\\\"y\""},
  };
  for (const Case& c : cases) {
    // PrintToString turns the wide argument into printable text to label failures.
    const std::string name = testing::PrintToString(std::wstring(c.arg));
    EXPECT_EQ(QuoteArg(c.arg), c.when_needed) << name;
    EXPECT_EQ(QuoteArg(c.arg, Quoting::kAlways), c.always) << name;
  }
}

// Splits a command line the way the C runtime does for every argument after the first.
std::vector<std::wstring> SplitArguments(std::wstring_view line) {
  std::vector<std::wstring> args;
  std::wstring current;
  // in_arg lets an empty quoted pair still yield an empty argument, since the quote alone sets it.
  bool in_arg = false;
  // in_quotes flips on each unescaped quote, and blanks split only while it is false.
  bool in_quotes = false;
  for (std::size_t i = 0; i < line.size();) {
    const wchar_t c = line[i];
    if ((c == L' ' || c == L'\t') && !in_quotes) {
      if (in_arg) args.push_back(std::move(current));
      current.clear();
      in_arg = false;
      ++i;
      continue;
    }
    in_arg = true;
    if (c == L'\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == L'\\') ++n, ++i;
      if (i < line.size() && line[i] == L'"') {
        current.append(n / 2, L'\\');
        if (n % 2 == 1) current += line[i++];
      } else {
        current.append(n, L'\\');
      }
      continue;
    }
    if (c == L'"') {
      in_quotes = !in_quotes;
    } else {
      current += c;
    }
    ++i;
  }
  // The last argument has no blank after it, so it is pushed here.
  if (in_arg) args.push_back(std::move(current));
  return args;
}

TEST(JoinCommandLineTest, SplitsBackIntoTheSameArguments) {
  const std::vector<std::wstring> args = {
      L"-File",
      L"C:\\Program Files\\Quelmo\\QuelmoLauncher.ps1",
      L"",
      L"say \"hi\"",
      L"C:\\my dir\\",
      L"x\\\"y",
      L"a\\\\b",
      L"tab\there",
      L"安装 程序",
  };
  // The list holds the empty, trailing-backslash, embedded-quote, tab and non-ASCII cases that the
  // quoting rules exist for.
  EXPECT_EQ(SplitArguments(JoinCommandLine(args)), args);
  // Arguments without blanks stay bare; only the path holding a space is quoted.
  EXPECT_EQ(
      JoinCommandLine({L"C:\\Windows\\powershell.exe", L"-NoProfile", L"-File", L"C:\\a b\\s.ps1"}),
      L"C:\\Windows\\powershell.exe -NoProfile -File \"C:\\a b\\s.ps1\"");
}

}  // namespace
}  // namespace quelmo::lib
