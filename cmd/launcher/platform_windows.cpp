#include "cmd/launcher/platform_windows.h"

#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmo::launcher {
namespace {

// A DLL from the system directory, kept loaded until the process ends.
class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name)
      : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  ~SystemLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // The export as a pointer of the given function type, or nullptr.
  template <class Fn>
  Fn Find(const char* symbol) const {
    if (module_ == nullptr) return nullptr;
    FARPROC proc = GetProcAddress(module_, symbol);
    // Through void (*)(), the one function type every other may be cast from.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
  }

 private:
  HMODULE module_;
};

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

 private:
  HANDLE handle_;
};

// Calls fill(buffer, capacity) with a growing buffer until the answer fits. fill returns
// the length written, or, when the buffer is too small, a length >= capacity.
template <class Fill>
std::optional<std::wstring> ReadGrowing(Fill fill) {
  std::vector<wchar_t> buffer(MAX_PATH);
  // Windows paths and variables stay below 32767 units; the bound keeps the loop finite.
  while (buffer.size() <= 65536) {
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(std::max<std::size_t>(n + 1, buffer.size() * 2));
  }
  return std::nullopt;
}

std::optional<std::wstring> ExecutablePath() {
  return ReadGrowing([](wchar_t* buffer, DWORD capacity) {
    // A truncated path comes back as exactly capacity units.
    return GetModuleFileNameW(nullptr, buffer, capacity);
  });
}

std::wstring Getenv(std::wstring_view name) {
  const std::wstring key(name);
  return ReadGrowing([&key](wchar_t* buffer, DWORD capacity) {
           // Too small a buffer gives the size needed, terminator included.
           return GetEnvironmentVariableW(key.c_str(), buffer, capacity);
         })
      .value_or(L"");
}

std::wstring SystemWindowsDirectory() {
  return ReadGrowing([](wchar_t* buffer, DWORD capacity) {
           return static_cast<DWORD>(GetSystemWindowsDirectoryW(buffer, capacity));
         })
      .value_or(L"");
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

Machine ReadMachine() {
  return Machine{
      .exe_path = ExecutablePath(),
      .getenv = Getenv,
      .system_windows_dir = SystemWindowsDirectory(),
      .file_exists = FileExists,
  };
}

unsigned long StartWithoutWindow(const std::wstring& program, std::wstring command_line,
                                 const std::wstring& working_dir) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets our own copy.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr,
                      working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &process)) {
    return GetLastError();
  }
  // Closing the handles lets the child run on without us.
  OwnedHandle thread(process.hThread);
  OwnedHandle child(process.hProcess);
  return 0;
}

std::wstring SystemErrorText(unsigned long code) {
  wchar_t buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ')) --n;
  if (n == 0) return L"Windows error " + std::to_wstring(code);
  return std::wstring(buffer, n);
}

bool ShellExecuteSucceeded(const std::wstring& verb, const std::wstring& file,
                           const std::wstring& parameters, const std::wstring& directory,
                           int show) {
  static const SystemLibrary shell32(L"shell32.dll");
  const auto shell_execute = shell32.Find<decltype(&ShellExecuteW)>("ShellExecuteW");
  if (shell_execute == nullptr) return false;
  const HINSTANCE result = shell_execute(nullptr, verb.c_str(), file.c_str(), parameters.c_str(),
                                         directory.c_str(), show);
  // Not a handle: a status code where 32 and below mean failure.
  return reinterpret_cast<std::uintptr_t>(result) > 32;
}

void ShowErrorBox(const wchar_t* caption, const std::wstring& text) {
  static const SystemLibrary user32(L"user32.dll");
  const auto message_box = user32.Find<decltype(&MessageBoxW)>("MessageBoxW");
  if (message_box == nullptr) return;
  message_box(nullptr, text.c_str(), caption, MB_OK | MB_ICONERROR);
}

}  // namespace quelmo::launcher
