/*
 * Implements the file operations of file.h on POSIX descriptors. Opens that might meet a pipe pass
 * O_NONBLOCK so the open itself never waits, and makeBlocking then turns waiting back on for later
 * reads and writes. OpenRegular and OpenDevice check what kind of file was opened with fstat on
 * the descriptor, not only on the name. Every failure becomes a path error built from errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "lib/format.h"
#include "lib/sys/file.h"
#include "lib/sys/path_error.h"

namespace quelmo::lib::sys {

namespace {

FileInfo ToInfo(const struct stat& st) {
  return {static_cast<int64_t>(st.st_size), S_ISREG(st.st_mode), S_ISDIR(st.st_mode)};
}

// Opened without waiting; from here on reads and writes wait as usual.
bool makeBlocking(int fd) {
  // Clears only O_NONBLOCK and keeps the other status flags; false if either fcntl fails, with
  // errno set.
  const int flags = ::fcntl(fd, F_GETFL);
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
  UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  // errno comes from whichever call failed, the open or the fcntl.
  if (!fd.valid() || !makeBlocking(fd.fd())) return {File(), PathError("open", path, errno)};
  return {File(path, std::move(fd)), {}};
}

Result<File> File::OpenRegular(const std::string& path) {
  // O_NOFOLLOW makes a final symbolic link fail with ELOOP. O_NONBLOCK lets a pipe with no writer
  // open at once, so fstat can then reject it.
  UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    // A final symbolic link, or a socket.
    if (errno == ELOOP || errno == ENXIO)
      return {File(), Errorf("open %s: %w", path, ErrNotRegular())};
    return {File(), PathError("open", path, errno)};
  }
  struct stat st {};
  if (::fstat(fd.fd(), &st) != 0) return {File(), PathError("stat", path, errno)};
  // The kind is judged on the opened descriptor, so a name swapped after the open cannot change
  // what is read.
  if (!S_ISREG(st.st_mode)) return {File(), Errorf("open %s: %w", path, ErrNotRegular())};
  return {File(path, std::move(fd)), {}};
}

Result<File> File::CreateNew(const std::string& path, uint32_t mode) {
  UniqueHandle fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd.valid()) return {File(), PathError("open", path, errno)};
  return {File(path, std::move(fd)), {}};
}

Result<std::optional<File>> File::OpenDevice(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A path that names nothing is not an error, only no device.
    if (errno == ENOENT) return {std::nullopt, {}};
    return {std::nullopt, PathError("stat", path, errno)};
  }
  // A regular file or directory is left for the caller to handle; nullopt with no error.
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return {std::nullopt, {}};
  // No O_CREAT or O_TRUNC: only what is there is opened, as it is.
  UniqueHandle fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return {std::nullopt, PathError("open", path, errno)};
  // The kind is checked again on the opened descriptor.
  if (::fstat(fd.fd(), &st) != 0) return {std::nullopt, PathError("stat", path, errno)};
  // Swapped for a file since it was looked at: that one is replaced instead.
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return {std::nullopt, {}};
  // Writes wait for a full pipe to drain.
  if (!makeBlocking(fd.fd())) return {std::nullopt, PathError("open", path, errno)};
  return {File(path, std::move(fd)), {}};
}

Result<FileInfo> File::Info() const {
  struct stat st {};
  if (::fstat(handle_.fd(), &st) != 0) return {{}, PathError("stat", path_, errno)};
  return {ToInfo(st), {}};
}

ReadResult File::Read(char* buf, size_t size) {
  for (;;) {
    ssize_t n = ::read(handle_.fd(), buf, size);
    // A positive count returns at once, even if fewer bytes than asked; 0 means end of file; EINTR
    // retries the read.
    if (n > 0) return {static_cast<size_t>(n), false, {}};
    if (n == 0) return {0, true, {}};
    if (errno != EINTR) return {0, false, PathError("read", path_, errno)};
  }
}

Result<std::string> ReadFile(const std::string& path) {
  // Plain open flags: unlike OpenRegular, this follows links and opens whatever the path names.
  UniqueHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {{}, PathError("open", path, errno)};
  File f(path, std::move(fd));
  return ReadAll(f);
}

Result<uint32_t> Permissions(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, PathError("stat", path, errno)};
  // Only the nine permission bits are kept; the file type and the setuid, setgid and sticky bits
  // are masked off.
  return {static_cast<uint32_t>(st.st_mode & 0777), {}};
}

Error Chmod(const std::string& path, uint32_t mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    return PathError("chmod", path, errno);
  }
  return {};
}

Error Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    // Both names go into the error's path, separated by a space.
    return PathError("rename", from + " " + to, errno);
  }
  return {};
}

Error Remove(const std::string& path) {
  if (::remove(path.c_str()) != 0) return PathError("remove", path, errno);
  return {};
}

}  // namespace quelmo::lib::sys
