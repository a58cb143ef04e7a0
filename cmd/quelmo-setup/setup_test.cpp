#include "cmd/quelmo-setup/setup.h"

#include <gtest/gtest.h>

#include <vector>

#include "cmd/launcher/fake_machine.h"

namespace quelmo::launcher::setup {
namespace {

constexpr wchar_t kPowerShell[] = L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
constexpr wchar_t kFailed[] =
    L"无法启动安装程序。请确认管理员授权，或以管理员身份打开 PowerShell 后运行 "
    L"Install-Quelmo.ps1。";

std::string Describe(const Decision& decision) {
  if (const auto* message = std::get_if<ErrorMessage>(&decision)) {
    return "message " + testing::PrintToString(message->text);
  }
  const auto& run = std::get<ShellRun>(decision);
  return "run " + testing::PrintToString(run.verb) + " " + testing::PrintToString(run.file) +
         " params " + testing::PrintToString(run.parameters) + " in " +
         testing::PrintToString(run.directory) + " show " + std::to_string(run.show) + " else " +
         testing::PrintToString(run.failure_message);
}

TEST(SetupDecideTest, Table) {
  struct Case {
    std::string name;
    FakeMachine machine;
    Decision want;
  };
  const std::vector<Case> cases = {
      {"script beside the program",
       {.exe_path = L"C:\\Users\\me\\Downloads\\QuelmoSetup.exe",
        .files = {L"C:\\Users\\me\\Downloads\\Install-Quelmo.ps1"}},
       ShellRun{
           .verb = L"runas",
           .file = kPowerShell,
           .parameters = L"-NoProfile -ExecutionPolicy Bypass -NoExit -File "
                         L"\"C:\\Users\\me\\Downloads\\Install-Quelmo.ps1\"",
           .directory = L"C:\\Users\\me\\Downloads",
           .show = 1,
           .failure_message = kFailed,
       }},
      {"folder with spaces, unclean path, other WINDIR",
       {.exe_path = L"D:\\Quelmo Setup 1.2\\.\\\\QuelmoSetup.exe",
        .env = {{L"WINDIR", L"D:\\WINNT"}},
        .files = {L"D:\\Quelmo Setup 1.2\\Install-Quelmo.ps1"}},
       ShellRun{
           .verb = L"runas",
           .file = L"D:\\WINNT\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
           .parameters = L"-NoProfile -ExecutionPolicy Bypass -NoExit -File "
                         L"\"D:\\Quelmo Setup 1.2\\Install-Quelmo.ps1\"",
           .directory = L"D:\\Quelmo Setup 1.2",
           .show = 1,
           .failure_message = kFailed,
       }},
      {"drive root",
       {.exe_path = L"E:\\QuelmoSetup.exe", .files = {L"E:\\Install-Quelmo.ps1"}},
       ShellRun{
           .verb = L"runas",
           .file = kPowerShell,
           .parameters =
               L"-NoProfile -ExecutionPolicy Bypass -NoExit -File \"E:\\Install-Quelmo.ps1\"",
           .directory = L"E:\\",
           .show = 1,
           .failure_message = kFailed,
       }},
      {"script missing",
       {.exe_path = L"C:\\Users\\me\\Downloads\\QuelmoSetup.exe",
        .files = {L"C:\\Users\\me\\Install-Quelmo.ps1"}},
       ErrorMessage{L"安装包不完整：缺少 Install-Quelmo.ps1。"}},
      {"own path unknown", {}, ErrorMessage{L"找不到安装程序所在目录。"}},
  };
  for (const Case& c : cases) {
    const Decision got = Decide(c.machine.Build());
    EXPECT_TRUE(got == c.want) << c.name << "\n got: " << Describe(got)
                               << "\nwant: " << Describe(c.want);
  }
}

}  // namespace
}  // namespace quelmo::launcher::setup
