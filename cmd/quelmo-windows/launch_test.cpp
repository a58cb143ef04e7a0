#include "cmd/quelmo-windows/launch.h"

#include <gtest/gtest.h>

#include "cmd/launcher/fake_machine.h"

namespace quelmo::launcher::desktop {
namespace {

constexpr wchar_t kInstalled[] = L"C:\\Program Files\\Quelmo\\QuelmoDesktop.exe";
constexpr wchar_t kScript[] = L"C:\\Program Files\\Quelmo\\QuelmoLauncher.ps1";
constexpr wchar_t kPowerShell[] = L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";

constexpr wchar_t kNotInstalled[] =
    L"请先运行 QuelmoSetup.exe 安装客户端，再从开始菜单打开 Quelmo Desktop。";
constexpr wchar_t kIncomplete[] = L"安装文件不完整：缺少 QuelmoLauncher.ps1。请重新安装 Quelmo。";

const StartProgram kStartInstalled{
    .program = kInstalled,
    .command_line = L"\"C:\\Program Files\\Quelmo\\QuelmoDesktop.exe\"",
    .working_dir = L"",
    .failure_prefix = L"无法启动已安装的 Quelmo Desktop：",
};

const StartProgram kStartScript{
    .program = kPowerShell,
    .command_line =
        L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile "
        L"-ExecutionPolicy Bypass -File "
        L"\"C:\\Program Files\\Quelmo\\QuelmoLauncher.ps1\"",
    .working_dir = L"C:\\Program Files\\Quelmo",
    .failure_prefix = L"无法启动 Quelmo 客户端：",
};

std::string Describe(const Decision& decision) {
  if (const auto* message = std::get_if<ErrorMessage>(&decision)) {
    return "message " + testing::PrintToString(message->text);
  }
  const auto& start = std::get<StartProgram>(decision);
  return "start " + testing::PrintToString(start.program) + " line " +
         testing::PrintToString(start.command_line) + " in " +
         testing::PrintToString(start.working_dir) + " else " +
         testing::PrintToString(start.failure_prefix);
}

TEST(DesktopDecideTest, Table) {
  struct Case {
    std::string name;
    FakeMachine machine;
    Decision want;
  };
  const Case cases[] = {
      {"from a download folder, installed",
       {.exe_path = L"C:\\Users\\me\\Downloads\\quelmo-windows.exe", .files = {kInstalled}},
       kStartInstalled},
      {"from a download folder, not installed",
       {.exe_path = L"C:\\Users\\me\\Downloads\\quelmo-windows.exe", .files = {}},
       ErrorMessage{kNotInstalled}},
      {"another program in the installed folder",
       {.exe_path = L"C:\\Program Files\\Quelmo\\quelmo-windows.exe",
        .files = {kInstalled, kScript}},
       kStartInstalled},
      {"the installed copy",
       {.exe_path = kInstalled, .files = {kInstalled, kScript}},
       kStartScript},
      {"the installed copy without its script",
       {.exe_path = kInstalled, .files = {kInstalled}},
       ErrorMessage{kIncomplete}},
      {"the installed copy through an unclean path",
       {.exe_path = L"C:/Program Files\\\\Quelmo\\.\\QuelmoDesktop.exe", .files = {kScript}},
       kStartScript},
      {"the installed copy with ProgramFiles ending in a separator",
       {.exe_path = kInstalled,
        .env = {{L"ProgramFiles", L"C:\\Program Files\\"}, {L"WINDIR", L"C:\\Windows"}},
        .files = {kScript}},
       kStartScript},
      {"the installed copy in other letter case",
       {.exe_path = L"c:\\PROGRAM FILES\\quelmo\\quelmodesktop.EXE",
        .files = {L"c:\\PROGRAM FILES\\quelmo\\QuelmoLauncher.ps1"}},
       StartProgram{
           .program = kPowerShell,
           .command_line = L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe "
                           L"-NoProfile -ExecutionPolicy Bypass -File "
                           L"\"c:\\PROGRAM FILES\\quelmo\\QuelmoLauncher.ps1\"",
           .working_dir = L"c:\\PROGRAM FILES\\quelmo",
           .failure_prefix = L"无法启动 Quelmo 客户端：",
       }},
      {"installed under another ProgramFiles",
       {.exe_path = L"D:\\Apps\\Quelmo\\QuelmoDesktop.exe",
        .env = {{L"ProgramFiles", L"D:\\Apps"}, {L"WINDIR", L"D:\\WINNT"}},
        .files = {L"D:\\Apps\\Quelmo\\QuelmoLauncher.ps1"}},
       StartProgram{
           .program = L"D:\\WINNT\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
           .command_line = L"D:\\WINNT\\System32\\WindowsPowerShell\\v1.0\\powershell.exe "
                           L"-NoProfile -ExecutionPolicy Bypass -File "
                           L"D:\\Apps\\Quelmo\\QuelmoLauncher.ps1",
           .working_dir = L"D:\\Apps\\Quelmo",
           .failure_prefix = L"无法启动 Quelmo 客户端：",
       }},
      // Without an absolute ProgramFiles a relative path would be looked up in the
      // current directory, which anyone may fill.
      {"ProgramFiles unset",
       {.exe_path = L"C:\\Users\\me\\Downloads\\quelmo-windows.exe",
        .env = {{L"WINDIR", L"C:\\Windows"}},
        .files = {L"Quelmo\\QuelmoDesktop.exe"}},
       ErrorMessage{kNotInstalled}},
      {"ProgramFiles relative",
       {.exe_path = L"C:\\Users\\me\\Downloads\\quelmo-windows.exe",
        .env = {{L"ProgramFiles", L"Program Files"}, {L"WINDIR", L"C:\\Windows"}},
        .files = {L"Program Files\\Quelmo\\QuelmoDesktop.exe"}},
       ErrorMessage{kNotInstalled}},
      {"own path unknown",
       {.exe_path = std::nullopt, .files = {kInstalled, kScript}},
       ErrorMessage{L"无法确定 Quelmo 的安装位置。"}},
  };
  for (const Case& c : cases) {
    const Decision got = Decide(c.machine.Build());
    EXPECT_TRUE(got == c.want) << c.name << "\n got: " << Describe(got)
                               << "\nwant: " << Describe(c.want);
  }
}

TEST(DesktopFailureMessageTest, NamesTheProgramWhereTheSystemTextSaysSo) {
  struct Case {
    std::wstring_view system_text;
    std::wstring_view want;
  };
  const Case cases[] = {
      {L"File not found.", L"无法启动已安装的 Quelmo Desktop：File not found."},
      {L"%1 is not a valid Win32 application.",
       L"无法启动已安装的 Quelmo Desktop：C:\\Program Files\\Quelmo\\QuelmoDesktop.exe is not a "
       L"valid Win32 application."},
      {L"", L"无法启动已安装的 Quelmo Desktop："},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureMessage(kStartInstalled, c.system_text), c.want);
  }
}

}  // namespace
}  // namespace quelmo::launcher::desktop
