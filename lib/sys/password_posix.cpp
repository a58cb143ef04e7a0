/*
 * Reads a password on a POSIX terminal: ReadPassword switches echo off, runs the prompt, and reads
 * byte by byte until a newline or end of input, while an EchoOff object restores the saved
 * settings on every return.
 */
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/format.h"
#include "lib/sys/password.h"

namespace quelmo::lib::sys {

namespace {

// Restores the terminal's settings when the read ends, however it ends.
class EchoOff {
 public:
  EchoOff(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  ~EchoOff() { ::tcsetattr(fd_, TCSANOW, &saved_); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_;
};

Error TermiosError(const char* op, int errnum) {
  return Errorf("%s: %s", op, std::strerror(errnum));
}

}  // namespace

Result<std::string> ReadPassword(int fd, const std::function<void()>& prompt) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return {{}, TermiosError("tcgetattr", errno)};
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ICANON keeps line input, ISIG lets Ctrl-C still interrupt, and ICRNL turns Enter into the '\n'
  // that ends the loop.
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  if (::tcsetattr(fd, TCSANOW, &quiet) != 0) return {{}, TermiosError("tcsetattr", errno)};
  EchoOff restore(fd, saved);
  prompt();

  std::string line;
  for (;;) {
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {{}, TermiosError("read", errno)};
    }
    if (n == 0) {
      // At end of input whatever was typed is returned, but an empty line there is an error rather
      // than an empty password.
      if (line.empty()) return {{}, Error::New("EOF")};
      return {std::move(line), {}};
    }
    switch (c) {
      case '\b':
        if (!line.empty()) line.pop_back();
        break;
      case '\n':
        return {std::move(line), {}};
      case '\r':
        break;
      default:
        line += c;
    }
  }
}

}  // namespace quelmo::lib::sys
