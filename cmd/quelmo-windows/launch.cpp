#include "cmd/quelmo-windows/launch.h"

#include <optional>

#include "cmd/launcher/case_fold.h"
#include "cmd/launcher/path.h"
#include "lib/command_line.h"

namespace quelmo::launcher::desktop {

using lib::JoinCommandLine;
namespace {

// Where the installer puts the desktop app; nullopt when ProgramFiles does not name
// one place, since a relative path would let the current directory choose.
std::optional<std::wstring> InstalledPath(const Machine& machine) {
  const std::wstring program_files = machine.getenv(L"ProgramFiles");
  if (!IsAbsPath(program_files)) return std::nullopt;
  return JoinPath({program_files, L"Quelmo", L"QuelmoDesktop.exe"});
}

}  // namespace

Decision Decide(const Machine& machine) {
  if (!machine.exe_path) return ErrorMessage{L"无法确定 Quelmo 的安装位置。"};
  const std::wstring exe = CleanPath(*machine.exe_path);
  const std::wstring dir = DirOf(exe);
  const std::optional<std::wstring> installed = InstalledPath(machine);

  // Windows ignores letter case in paths, so the installed copy may be reached as
  // "c:\program files\..." just as well.
  if (installed && EqualFold(exe, *installed)) {
    const std::wstring script = JoinPath({dir, L"QuelmoLauncher.ps1"});
    if (!machine.file_exists(script)) {
      return ErrorMessage{L"安装文件不完整：缺少 QuelmoLauncher.ps1。请重新安装 Quelmo。"};
    }
    const std::wstring powershell = PowerShellPath(machine);
    return StartProgram{
        .program = powershell,
        .command_line = JoinCommandLine(
            {powershell, L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-File", script}),
        .working_dir = dir,
        .failure_prefix = L"无法启动 Quelmo 客户端：",
    };
  }

  if (!installed || !machine.file_exists(*installed)) {
    return ErrorMessage{L"请先运行 QuelmoSetup.exe 安装客户端，再从开始菜单打开 Quelmo Desktop。"};
  }
  return StartProgram{
      .program = *installed,
      .command_line = JoinCommandLine({*installed}),
      .working_dir = L"",
      .failure_prefix = L"无法启动已安装的 Quelmo Desktop：",
  };
}

std::wstring FailureMessage(const StartProgram& start, std::wstring_view system_text) {
  std::wstring message = start.failure_prefix;
  for (std::size_t pos = 0;;) {
    const std::size_t insert = system_text.find(L"%1", pos);
    message += system_text.substr(pos, insert - pos);
    if (insert == std::wstring_view::npos) break;
    message += start.program;
    pos = insert + 2;
  }
  return message;
}

}  // namespace quelmo::launcher::desktop
