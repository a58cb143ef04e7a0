/*
 * Implements File and Stat on POSIX over raw descriptors. Open and OpenDevice open with O_NONBLOCK
 * so that a pipe never stalls the open, then clear that flag so later reads and writes wait as
 * usual. A File owns one descriptor: moves hand it over and leave -1 behind, and Release or Close
 * closes it. Stat and Info turn stat data into FileInfo.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "lib/sys/fd_posix.h"
#include "lib/sys/path_error.h"
#include "lib/sys/stream_file.h"

namespace quelmo::lib::sys {

namespace {

FileInfo ToInfo(const struct stat& st) {
  // For anything that is not a regular file, size is whatever st_size reports.
  return {static_cast<int64_t>(st.st_size), S_ISREG(st.st_mode), S_ISDIR(st.st_mode)};
}

// Opened without waiting; from here on reads and writes wait as usual.
bool makeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // Clears only O_NONBLOCK and keeps the other status flags; on failure errno is left for the
  // caller's PathError.
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

Result<FileInfo> Stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {{}, PathError("stat", path, errno)};
  return {ToInfo(st), {}};
}

Result<File> File::Open(const std::string& path) {
  // O_NONBLOCK: opening a pipe would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {File({}, -1), PathError("open", path, errno)};
  // Built before makeBlocking so that the descriptor is closed by f's destructor if that call
  // fails.
  File f(path, fd);
  if (!makeBlocking(fd)) return {File({}, -1), PathError("open", path, errno)};
  return {std::move(f), {}};
}

Result<File> File::CreateNew(const std::string& path, uint32_t mode) {
  // O_CREAT with O_EXCL fails with EEXIST whenever the path exists, a dangling symlink included;
  // mode is still reduced by the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return {File({}, -1), PathError("open", path, errno)};
  return {File(path, fd), {}};
}

Result<std::optional<File>> File::OpenDevice(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a missing path is not an error; nullopt tells the caller nothing is there to open.
    if (errno == ENOENT) return {std::nullopt, {}};
    return {std::nullopt, PathError("stat", path, errno)};
  }
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return {std::nullopt, {}};
  // No O_CREAT or O_TRUNC: only what is there is opened, as it is.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {std::nullopt, PathError("open", path, errno)};
  // Owns the descriptor from here, so each early return below closes it.
  File f(path, fd);
  // Checks the object actually opened rather than the path, which may have changed since the stat
  // above.
  if (::fstat(fd, &st) != 0) return {std::nullopt, PathError("stat", path, errno)};
  // Swapped for a file since it was looked at: that one is replaced instead.
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return {std::nullopt, {}};
  // Writes wait for a full pipe to drain.
  if (!makeBlocking(fd)) return {std::nullopt, PathError("open", path, errno)};
  return {std::move(f), {}};
}

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The self-move guard matters: without it Release would close the very descriptor about to be
    // taken.
    Release();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

File::~File() { Release(); }

void File::Release() {
  // A moved-from or already closed File holds -1 and is skipped.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<FileInfo> File::Info() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return {{}, PathError("stat", path_, errno)};
  return {ToInfo(st), {}};
}

ReadResult File::Read(char* buf, size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buf, size);
    // A short read returns what came; the end of input is reported only when read returns 0.
    if (n > 0) return {static_cast<size_t>(n), false, {}};
    if (n == 0) return {0, true, {}};
    // A read interrupted by a signal is retried.
    if (errno != EINTR) return {0, false, PathError("read", path_, errno)};
  }
}

Error File::Write(std::string_view data) {
  return WriteAllFd(static_cast<int>(handle_), data, path_);
}

Error File::Sync() { return SyncFd(static_cast<int>(handle_), path_); }

Error File::Close() {
  // handle_ becomes -1 before closing, so the destructor never closes it again, even when close
  // fails.
  int fd = static_cast<int>(std::exchange(handle_, -1));
  if (::close(fd) != 0) return PathError("close", path_, errno);
  return {};
}

}  // namespace quelmo::lib::sys
