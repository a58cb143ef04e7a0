#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "lib/sys/path.h"
#include "lib/sys/path_error.h"
#include "lib/sys/temp_file.h"

namespace quelmo::lib::sys {

namespace {

// Tries before giving up on finding a free temporary name.
constexpr int kNameAttempts = 10000;

// Gives the unnamed file open as `fd` the name `path`; fails with EEXIST
// rather than replacing a file there.
int LinkUnnamed(int fd, const std::string& path) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  if (rc != 0 && errno == ENOENT) {
    // No /proc: naming the descriptor itself needs more privilege, but try.
    rc = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  }
  return rc;
}

}  // namespace

Result<TempFile> TempFile::Create(const std::string& dir, std::string_view prefix, uint32_t mode) {
  TempFile f;
  f.dir_ = dir;
  f.prefix_ = std::string(prefix);
  auto [path, err] = f.NewPath();
  if (err) return {{}, err};
  f.path_ = std::move(path);

  // An unnamed file first: it only gets a name once its contents are on disk.
  f.handle_ = UniqueHandle(
      ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (f.handle_.valid()) return {std::move(f), {}};
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return {{}, PathError("open", dir, errno)};
  }
  // The file system has no unnamed files.
  for (int i = 0; i < kNameAttempts; i++) {
    f.handle_ = UniqueHandle(::open(f.path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                                    static_cast<mode_t>(mode)));
    if (f.handle_.valid()) {
      f.named_ = true;
      return {std::move(f), {}};
    }
    if (errno != EEXIST) return {{}, PathError("open", f.path_, errno)};
    auto [next, next_err] = f.NewPath();
    if (next_err) return {{}, next_err};
    f.path_ = std::move(next);
  }
  return {{}, PathError("createtemp", JoinPath(dir, f.prefix_ + "*"), EEXIST)};
}

Error TempFile::Chmod(uint32_t mode) {
  if (::fchmod(handle_.fd(), static_cast<mode_t>(mode)) != 0) {
    return PathError("chmod", path_, errno);
  }
  return {};
}

Error TempFile::Close() {
  for (int i = 0; !named_ && i < kNameAttempts; i++) {
    if (LinkUnnamed(handle_.fd(), path_) == 0) {
      named_ = true;
      break;
    }
    if (errno != EEXIST) {
      Error e = PathError("link", path_, errno);
      Abandon();
      return e;
    }
    auto [next, err] = NewPath();
    if (err) {
      Abandon();
      return err;
    }
    path_ = std::move(next);
  }
  if (!named_) {
    Abandon();
    return PathError("link", path_, EEXIST);
  }
  return handle_.Close(path_);
}

Error TempFile::Place(const std::string& path) {
  // A link, unlike a rename, never replaces what is there.
  const int rc = named_ ? ::link(path_.c_str(), path.c_str()) : LinkUnnamed(handle_.fd(), path);
  if (rc != 0) return PathError("link", path, errno);
  // The file is in place under its name; a second name that stays is only clutter.
  if (named_) (void)::unlink(path_.c_str());
  path_ = path;
  named_ = true;
  return handle_.Close(path_);
}

}  // namespace quelmo::lib::sys
