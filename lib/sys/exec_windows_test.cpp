#include <windows.h>
// After windows.h, which they need.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lib/sys/atomic_write.h"
#include "lib/sys/directory.h"
#include "lib/sys/exec.h"
#include "lib/sys/file.h"
#include "lib/sys/path.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {
namespace {

// Relative PATH entries ("." and "bin", or "C:bin" on the current drive) name
// the working directory, where anyone may have left a program: not searched.
TEST(LookPathTest, OnlyAbsoluteEntriesAreSearched) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  ASSERT_GT(n, 0u);
  const std::string dir = JoinPath(Narrow(std::wstring(temp, n)),
                                   "quelmo-lookpath-" + std::to_string(GetCurrentProcessId()));
  const std::string bin = JoinPath(dir, "bin");
  ASSERT_FALSE(MkdirAll(bin, 0700));
  for (const std::string& d : {dir, bin}) {
    ASSERT_FALSE(WriteFileAtomic(JoinPath(d, "quelmo-planted.exe"), "MZ", 0700));
  }
  wchar_t saved_cwd[MAX_PATH + 1];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH + 1, saved_cwd), 0u);
  const wchar_t* saved = _wgetenv(L"PATH");
  const std::wstring saved_path = saved != nullptr ? saved : L"";
  ASSERT_TRUE(SetCurrentDirectoryW(Widen(dir).c_str()));

  const std::string drive_relative = dir.substr(0, 2) + "bin";
  for (const std::string& path : {std::string(";"), std::string("."), std::string("bin"),
                                  std::string(".;bin;.\\bin"), drive_relative}) {
    _wputenv_s(L"PATH", Widen(path).c_str());
    EXPECT_EQ(LookPath("quelmo-planted").err.message(),
              R"(exec: "quelmo-planted": executable file not found in $PATH)")
        << "PATH=" << path;
  }
  _wputenv_s(L"PATH", Widen(".;bin;" + bin).c_str());
  EXPECT_EQ(LookPath("quelmo-planted").value, JoinPath(bin, "quelmo-planted.exe"));

  _wputenv_s(L"PATH", saved_path.c_str());
  SetCurrentDirectoryW(saved_cwd);
  // Cleaning up after the checks: what stays is only clutter in the temp directory.
  for (const std::string& d : {dir, bin}) (void)Remove(JoinPath(d, "quelmo-planted.exe"));
  (void)Remove(bin);  // likewise
  (void)Remove(dir);  // likewise
}

}  // namespace
}  // namespace quelmo::lib::sys
