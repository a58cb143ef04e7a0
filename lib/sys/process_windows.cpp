#include <windows.h>

#include <algorithm>
#include <chrono>

#include "lib/command_line.h"
#include "lib/format.h"
#include "lib/sys/process.h"
#include "lib/sys/utf16_windows.h"
#include "lib/sys/winerror.h"

namespace quelmo::lib::sys {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::wstring SystemDirectory() {
  std::wstring dir(MAX_PATH, L'\0');
  UINT n = GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  if (n > dir.size()) {
    dir.resize(n);
    n = GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  }
  dir.resize(n);
  return dir;
}

}  // namespace

Error RunProgram(const Context& ctx, const std::string& program,
                 const std::vector<std::string>& args) {
  if (Error e = ctx.Err()) return e;
  std::vector<std::wstring> wide;
  for (const std::string& a : args) wide.push_back(Widen(a));
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::wstring command_line = JoinCommandLine(wide);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(Widen(program).c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return Errorf("starting %s: %s", program, SystemMessage(GetLastError()));
  }
  Handle thread(info.hThread);
  Handle process(info.hProcess);

  // Waits in slices so that the context can end the wait.
  DWORD slice = 1;
  for (;;) {
    DWORD waited = WaitForSingleObject(process.get(), slice);
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT) {
      return Errorf("waiting for %s: %s", program, SystemMessage(GetLastError()));
    }
    if (Error e = ctx.Err()) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
      return e;
    }
    slice = std::min<DWORD>(slice * 2, 50);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    return Errorf("waiting for %s: %s", program, SystemMessage(GetLastError()));
  }
  if (code != 0) return Errorf("%s: exit status %d", program, code);
  return {};
}

// rundll32 is taken from the system directory by its full path, so nothing in
// the current directory or PATH can stand in for it.
Error OpenURL(const Context& ctx, const std::string& url) {
  const std::string rundll32 = Narrow(SystemDirectory() + L"\\rundll32.exe");
  return RunProgram(ctx, rundll32, {rundll32, "url.dll,FileProtocolHandler", url});
}

}  // namespace quelmo::lib::sys
