/*
 * Standard streams on POSIX as thin wrappers over descriptors 0, 1 and 2, each a function-local
 * static built on first use. Reads and writes go straight to the system calls with no buffering
 * and are retried when a signal interrupts them. Failures become errors that name the descriptor
 * as /dev/fd/N.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/format.h"
#include "lib/sys/console.h"

namespace quelmo::lib::sys {

namespace {

Error ErrnoError(const char* op, int fd, int errnum) {
  return Errorf("%s /dev/fd/%d: %s", op, fd, std::strerror(errnum));
}

class FdReader : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  ReadResult Read(char* buf, size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buf, size);
      // A positive count is returned as is, even when it is short of `size`; only a count of 0
      // means end of input.
      if (n > 0) return {static_cast<size_t>(n), false, {}};
      if (n == 0) return {0, true, {}};
      if (errno != EINTR) return {0, false, ErrnoError("read", fd_, errno)};
    }
  }
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  Error Write(std::string_view data) override {
    // Loops because write may take fewer bytes than asked: if a full pipe takes 10 of 100 bytes,
    // the other 90 are sent on the next pass.
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return ErrnoError("write", fd_, errno);
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }
  int Fd() const override { return fd_; }

 private:
  int fd_;
};

}  // namespace

Reader& Stdin() {
  static FdReader r(STDIN_FILENO);
  return r;
}

Writer& Stdout() {
  static FdWriter w(STDOUT_FILENO);
  return w;
}

Writer& Stderr() {
  static FdWriter w(STDERR_FILENO);
  return w;
}

bool IsTerminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

}  // namespace quelmo::lib::sys
