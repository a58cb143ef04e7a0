// For the wine runs: waits for a visible message box with the caption given, writes
// what it shows to a file (UTF-8 lines "title=", "text=", "button=", "icon="), then
// presses OK. Exits 1 when no such box shows before the deadline.
//
//   boxreader <caption> <output file> <seconds>
#include <windows.h>

#include <cstdio>
#include <cwchar>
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

// The text of a window of another process, asked for through the window itself.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
    return L"";
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  text.resize(copied);
  return text;
}

BOOL CALLBACK DescribeControl(HWND control, LPARAM lines_param) {
  auto& lines = *reinterpret_cast<std::wstring*>(lines_param);
  wchar_t class_name[64] = {};
  GetClassNameW(control, class_name, 64);
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  if (_wcsicmp(class_name, L"Button") == 0) {
    if (style & WS_VISIBLE) lines += L"button=" + TextOf(control) + L"\n";
  } else if (_wcsicmp(class_name, L"Static") == 0) {
    if ((style & SS_TYPEMASK) == SS_ICON) {
      const LRESULT icon = SendMessageW(control, STM_GETICON, 0, 0);
      lines += std::wstring(L"icon=") + (icon != 0 ? L"yes" : L"no") + L"\n";
    } else if (const std::wstring text = TextOf(control); !text.empty()) {
      lines += L"text=" + text + L"\n";
    }
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const wchar_t* caption = argv[1];
  const int polls = _wtoi(argv[3]) * 20;

  HWND box = nullptr;
  for (int i = 0; i < polls && box == nullptr; ++i) {
    HWND found = FindWindowW(L"#32770", caption);
    if (found != nullptr && IsWindowVisible(found)) {
      box = found;
    } else {
      Sleep(50);
    }
  }
  if (box == nullptr) return 1;

  std::wstring lines = L"title=" + TextOf(box) + L"\n";
  EnumChildWindows(box, DescribeControl, reinterpret_cast<LPARAM>(&lines));
  {
    std::unique_ptr<FILE, int (*)(FILE*)> out(_wfopen(argv[2], L"wb"), &std::fclose);
    if (!out) return 2;
    const std::string bytes = Utf8(lines);
    std::fwrite(bytes.data(), 1, bytes.size(), out.get());
  }
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return 0;
}
