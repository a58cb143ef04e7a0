/*
 * Gives UniqueHandle its POSIX behaviour over close, write and fsync, each error naming the path
 * the caller passes.
 */
#include <unistd.h>

#include <cerrno>

#include "lib/sys/path_error.h"
#include "lib/sys/unique_handle.h"

namespace quelmo::lib::sys {

void UniqueHandle::reset() {
  if (valid()) ::close(fd());
  native_ = kNone;
}

Error UniqueHandle::WriteAll(std::string_view data, std::string_view path) const {
  while (!data.empty()) {
    ssize_t n = ::write(fd(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path, errno);
    }
    // A short write leaves the rest for the next turn: if 4 of 10 bytes go out, the loop writes
    // the last 6.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Error UniqueHandle::Sync(std::string_view path) const {
  if (::fsync(fd()) != 0) return PathError("sync", path, errno);
  return {};
}

Error UniqueHandle::Close(std::string_view path) {
  const int fd = this->fd();
  // Forgotten before closing, so a failed close leaves nothing for reset to close again.
  native_ = kNone;
  if (::close(fd) != 0) return PathError("close", path, errno);
  return {};
}

}  // namespace quelmo::lib::sys
