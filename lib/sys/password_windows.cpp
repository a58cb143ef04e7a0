/*
 * Reads a password from a Windows console: ReadPassword finds the console behind the C descriptor,
 * turns echo off, runs the prompt, and gathers UTF-16 characters until a newline, while EchoOff
 * restores the saved mode on every return.
 */
#include <windows.h>
// windows.h first: io.h's handle functions need its types.
#include <io.h>

#include <string>

#include "lib/format.h"
#include "lib/sys/password.h"
#include "lib/sys/utf16_windows.h"
#include "lib/sys/winerror.h"

namespace quelmo::lib::sys {

namespace {

// Restores the console mode when the read ends, however it ends.
class EchoOff {
 public:
  EchoOff(HANDLE h, DWORD saved) : h_(h), saved_(saved) {}
  ~EchoOff() { SetConsoleMode(h_, saved_); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE h_;
  DWORD saved_;
};

Error ConsoleError(const char* op) { return Errorf("%s: %s", op, SystemMessage(GetLastError())); }

}  // namespace

Result<std::string> ReadPassword(int fd, const std::function<void()>& prompt) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD saved = 0;
  if (!GetConsoleMode(h, &saved)) return {{}, ConsoleError("GetConsoleMode")};
  // Line input makes ReadConsoleW return only once Enter is pressed, and processed input lets
  // Ctrl-C act as usual.
  DWORD quiet = (saved & ~DWORD{ENABLE_ECHO_INPUT}) | ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT;
  if (!SetConsoleMode(h, quiet)) return {{}, ConsoleError("SetConsoleMode")};
  EchoOff restore(h, saved);
  prompt();

  std::wstring line;
  for (;;) {
    wchar_t buf[256];
    DWORD got = 0;
    // Each call returns at most 256 characters, so a line can span calls and the partial line is
    // kept across them; a zero count means end of input.
    if (!ReadConsoleW(h, buf, 256, &got, nullptr)) return {{}, ConsoleError("ReadConsole")};
    if (got == 0) {
      if (line.empty()) return {{}, Error::New("EOF")};
      return {Narrow(line), {}};
    }
    for (DWORD i = 0; i < got; i++) {
      switch (buf[i]) {
        case L'\b':
          if (!line.empty()) line.pop_back();
          break;
        case L'\n':
          return {Narrow(line), {}};
        case L'\r':
          break;
        default:
          line += buf[i];
      }
    }
  }
}

}  // namespace quelmo::lib::sys
