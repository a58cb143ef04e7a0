/*
 * Decide turns what Machine reports into one outcome. It returns an error text when the
 * executable's path is unknown or when Install-Quelmo.ps1 is missing beside it; otherwise it
 * returns an elevated ShellExecute request that runs PowerShell on that script.
 */
#include "cmd/quelmo-setup/setup.h"

#include "cmd/launcher/path.h"
#include "lib/command_line.h"

namespace quelmo::launcher::setup {

using lib::QuoteArg;
using lib::Quoting;

Decision Decide(const Machine& machine) {
  if (!machine.exe_path) return ErrorMessage{L"找不到安装程序所在目录。"};
  const std::wstring dir = DirOf(CleanPath(*machine.exe_path));
  const std::wstring script = JoinPath({dir, L"Install-Quelmo.ps1"});
  if (!machine.file_exists(script)) return ErrorMessage{L"安装包不完整：缺少 Install-Quelmo.ps1。"};
  return ShellRun{
      .verb = L"runas",
      .file = PowerShellPath(machine),
      .parameters =
          L"-NoProfile -ExecutionPolicy Bypass -NoExit -File " + QuoteArg(script, Quoting::kAlways),
      .directory = dir,
      .show = kShowNormal,
      .failure_message =
          L"无法启动安装程序。请确认管理员授权，或以管理员身份打开 PowerShell 后运行 "
          L"Install-Quelmo.ps1。",
  };
}

}  // namespace quelmo::launcher::setup
