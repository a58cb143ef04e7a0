// quelmo-windows: starts the desktop app without a console and exits at once, or
// says in a message box why it cannot. It always exits with status 0.
#include <windows.h>

#include <string>
#include <variant>

#include "cmd/launcher/platform_windows.h"
#include "cmd/quelmo-windows/launch.h"

namespace quelmo::launcher::desktop {
namespace {

void showError(const std::wstring& message) { ShowErrorBox(kCaption, message); }

void Run() {
  const Decision decision = Decide(ReadMachine());
  if (const auto* message = std::get_if<ErrorMessage>(&decision)) {
    showError(message->text);
    return;
  }
  const auto& start = std::get<StartProgram>(decision);
  const unsigned long error =
      StartWithoutWindow(start.program, start.command_line, start.working_dir);
  if (error != 0) showError(FailureMessage(start, SystemErrorText(error)));
}

}  // namespace
}  // namespace quelmo::launcher::desktop

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  quelmo::launcher::desktop::Run();
  return 0;
}
