// Stands in for the programs the launchers start (the desktop app, PowerShell) in the
// wine runs. It writes how it was started to "<own path>.record", then stays until
// "<own path>.release" appears (20 s at most) and writes which came first to
// "<own path>.ended": a launcher that waited for its child would return only after that.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// Written under another name and renamed, so a reader never sees half a file.
bool WriteWhole(const std::wstring& path, const std::wstring& text) {
  const std::wstring temp = path + L".tmp";
  {
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(temp.c_str(), L"wb"), &std::fclose);
    if (!file) return false;
    const std::string bytes = Utf8(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  }
  return MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::wstring CurrentDirectory() {
  std::wstring dir(GetCurrentDirectoryW(0, nullptr), L'\0');
  dir.resize(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
  return dir;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (n == 0 || n == MAX_PATH * 4) return 2;
  const std::wstring base(self, n);

  std::wstring record = L"cmdline=" + std::wstring(GetCommandLineW()) + L"\n";
  for (int i = 0; i < argc; ++i) record += L"arg" + std::to_wstring(i) + L"=" + argv[i] + L"\n";
  record += L"cwd=" + CurrentDirectory() + L"\n";
  record +=
      L"console_window=" + std::wstring(GetConsoleWindow() != nullptr ? L"yes" : L"no") + L"\n";
  if (!WriteWhole(base + L".record", record)) return 3;

  const std::wstring release = base + L".release";
  std::wstring ended = L"timed out\n";
  for (int i = 0; i < 400; ++i) {
    if (GetFileAttributesW(release.c_str()) != INVALID_FILE_ATTRIBUTES) {
      ended = L"released\n";
      break;
    }
    Sleep(50);
  }
  return WriteWhole(base + L".ended", ended) ? 0 : 3;
}
