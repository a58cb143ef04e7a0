// quelmo-setup: asks the shell to run the install script beside it in an elevated
// Windows PowerShell and exits at once, or says in a message box why it cannot. It
// always exits with status 0.
#include <windows.h>

#include <string>
#include <variant>

#include "cmd/launcher/platform_windows.h"
#include "cmd/quelmo-setup/setup.h"

namespace quelmo::launcher::setup {
namespace {

void showError(const std::wstring& message) { ShowErrorBox(kCaption, message); }

void Run() {
  const Decision decision = Decide(ReadMachine());
  if (const auto* message = std::get_if<ErrorMessage>(&decision)) {
    showError(message->text);
    return;
  }
  const auto& run = std::get<ShellRun>(decision);
  if (!ShellExecuteSucceeded(run.verb, run.file, run.parameters, run.directory, run.show)) {
    showError(run.failure_message);
  }
}

}  // namespace
}  // namespace quelmo::launcher::setup

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  quelmo::launcher::setup::Run();
  return 0;
}
