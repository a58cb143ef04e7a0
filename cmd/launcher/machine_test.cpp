/*
 * Checks PowerShellPath on machines whose only variable is WINDIR and whose system directory is
 * E:\Win, so each result shows which source was used.
 */
#include "cmd/launcher/machine.h"

#include <gtest/gtest.h>

namespace quelmo::launcher {
namespace {

TEST(PowerShellPathTest, UnderWindirOrElseTheSystemsWindowsDirectory) {
  struct Case {
    std::wstring windir;
    std::wstring_view want;
  };
  // A trailing separator and forward slashes are cleaned away; "C:Windows" is drive-relative, so
  // it falls back like an empty or bare name.
  const Case cases[] = {
      {L"C:\\Windows", L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
      {L"C:\\Windows\\", L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
      {L"D:/WINNT", L"D:\\WINNT\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
      // Unset or relative: the current directory must not get to choose PowerShell.
      {L"", L"E:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
      {L"Windows", L"E:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
      {L"C:Windows", L"E:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
  };
  for (const Case& c : cases) {
    // The getenv lambda captures c by reference, so this machine must not outlive the loop
    // iteration.
    const Machine machine{
        .exe_path = std::nullopt,
        .getenv = [&c](std::wstring_view name) { return name == L"WINDIR" ? c.windir : L""; },
        .system_windows_dir = L"E:\\Win",
        .file_exists = [](const std::wstring&) { return false; },
    };
    EXPECT_EQ(PowerShellPath(machine), c.want) << testing::PrintToString(c.windir);
  }
}

}  // namespace
}  // namespace quelmo::launcher
