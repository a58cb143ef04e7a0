/*
 * Writes and syncs an already open POSIX descriptor, turning each failure into a path error that
 * names the operation and the file.
 */
#include "lib/sys/fd_posix.h"

#include <unistd.h>

#include <cerrno>

#include "lib/sys/path_error.h"

namespace quelmo::lib::sys {

Error WriteAllFd(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path, errno);
    }
    // After a short write the view keeps only the unwritten tail for the next call; a write
    // interrupted by a signal is simply repeated.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Error SyncFd(int fd, std::string_view path) {
  if (::fsync(fd) != 0) return PathError("sync", path, errno);
  return {};
}

}  // namespace quelmo::lib::sys
