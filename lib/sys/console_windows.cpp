/*
 * Windows standard streams that talk to a console through its wide-character API and to anything
 * else as raw bytes, choosing per call from the current standard handle. Console output is held in
 * a per-writer buffer until each UTF-8 character is complete, then widened and written. Console
 * input is read as UTF-16, narrowed to UTF-8 and handed out over as many Read calls as the
 * caller's buffer needs. The arguments of wmain are narrowed the same way.
 */
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "lib/format.h"
#include "lib/sys/console.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {

namespace {

Error LastError(const char* op) {
  return Errorf("%s: Windows error %d", op, static_cast<int>(::GetLastError()));
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// The length of the longest prefix of `s` that does not end inside a UTF-8
// sequence, so a character split across two writes is converted whole.
size_t CompletePrefix(std::string_view s) {
  // Walks back over at most three trailing continuation bytes to the lead byte and cuts before it
  // when the sequence needs more bytes than are present. For "a\xE4\xB8": 0xB8 is a continuation
  // byte, then 0xE4 needs 3 bytes but only 2 are there, so the result is 1 and the two bytes wait.
  size_t i = s.size();
  for (size_t back = 0; back < 3 && i > 0; back++) {
    unsigned char c = static_cast<unsigned char>(s[i - 1]);
    if ((c & 0xC0) != 0x80) {
      size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      return need > back + 1 ? i - 1 : s.size();
    }
    i--;
  }
  return s.size();
}

class HandleWriter : public Writer {
 public:
  HandleWriter(DWORD which, int fd) : which_(which), fd_(fd) {}

  Error Write(std::string_view data) override {
    // The handle is looked up on every call, so the console test follows whatever the standard
    // handle is at that moment.
    HANDLE h = ::GetStdHandle(which_);
    if (!IsConsole(h)) return WriteBytes(h, data);
    // Bytes kept in pending_ are only written by a later Write; a trailing partial character stays
    // unwritten until its remaining bytes arrive.
    pending_.append(data);
    size_t n = CompletePrefix(pending_);
    std::wstring w = Widen(std::string_view(pending_).substr(0, n));
    pending_.erase(0, n);
    std::wstring_view rest = w;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!::WriteConsoleW(h, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr)) {
        return LastError("writing to the console");
      }
      // WriteConsoleW may accept fewer wide characters than given; the remainder goes out on the
      // next pass.
      rest.remove_prefix(written);
    }
    return {};
  }
  int Fd() const override { return fd_; }

 private:
  static Error WriteBytes(HANDLE h, std::string_view data) {
    while (!data.empty()) {
      DWORD written = 0;
      if (!::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) {
        return LastError("write");
      }
      data.remove_prefix(written);
    }
    return {};
  }

  DWORD which_;
  int fd_;
  std::string pending_;  // the start of a character whose other bytes are still to come
};

class StdinReader : public Reader {
 public:
  ReadResult Read(char* buf, size_t size) override {
    HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!IsConsole(h)) return ReadBytes(h, buf, size);
    // The console is asked for more, up to 1024 UTF-16 units, only once all earlier converted text
    // has been handed out.
    if (buffered_.empty()) {
      wchar_t wbuf[1024];
      DWORD got = 0;
      if (!::ReadConsoleW(h, wbuf, 1024, &got, nullptr)) {
        return {0, false, LastError("reading the console")};
      }
      if (got == 0) return {0, true, {}};
      buffered_ = Narrow(std::wstring_view(wbuf, got));
    }
    // With 10 bytes buffered and `size` 4, this call returns 4 and leaves 6 for the next calls.
    size_t n = std::min(size, buffered_.size());
    buffered_.copy(buf, n);
    buffered_.erase(0, n);
    return {n, false, {}};
  }
  int Fd() const override { return 0; }

 private:
  static ReadResult ReadBytes(HANDLE h, char* buf, size_t size) {
    DWORD got = 0;
    if (!::ReadFile(h, buf, static_cast<DWORD>(size), &got, nullptr)) {
      // The writing end of a pipe went away: that is the end of the input.
      if (::GetLastError() == ERROR_BROKEN_PIPE) return {0, true, {}};
      return {0, false, LastError("read")};
    }
    if (got == 0) return {0, true, {}};
    return {got, false, {}};
  }

  std::string buffered_;  // converted console text not yet handed out
};

}  // namespace

Reader& Stdin() {
  static StdinReader r;
  return r;
}

Writer& Stdout() {
  static HandleWriter w(STD_OUTPUT_HANDLE, 1);
  return w;
}

Writer& Stderr() {
  static HandleWriter w(STD_ERROR_HANDLE, 2);
  return w;
}

bool IsTerminal(int fd) {
  if (fd < 0) return false;
  // Maps the C runtime descriptor to the OS handle behind it and tests that handle for console
  // mode.
  return IsConsole(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
}

std::vector<std::string> ArgsFromWide(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; i++) args.push_back(Narrow(argv[i]));
  return args;
}

}  // namespace quelmo::lib::sys
