#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "lib/format.h"
#include "lib/sys/file.h"
#include "lib/sys/path_error.h"

namespace quelmo::lib::sys {

namespace {

// Tries before giving up on finding a free temporary name.
constexpr int kNameAttempts = 10000;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

char PathSeparator() { return '/'; }

Result<std::string> ReadFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return {{}, PathError("open", path, errno)};
  std::string out;
  char buf[16 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof(buf));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {{}, PathError("read", path, errno)};
    }
    if (n == 0) return {std::move(out), {}};
    out.append(buf, static_cast<size_t>(n));
  }
}

Error MkdirAll(const std::string& path, uint32_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return PathError("mkdir", path, ENOTDIR);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string parent = DirName(trimmed);
  if (parent != trimmed && parent != "." && parent != "/") {
    if (Error e = MkdirAll(parent, mode)) return e;
  }
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    int err = errno;
    // Another process may have made it meanwhile.
    if (IsDir(path)) return {};
    return PathError("mkdir", path, err);
  }
  return {};
}

Result<uint32_t> Permissions(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, PathError("stat", path, errno)};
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
    return PathError("rename", from + " " + to, errno);
  }
  return {};
}

Error Remove(const std::string& path) {
  if (::remove(path.c_str()) != 0) return PathError("remove", path, errno);
  return {};
}

Result<TempFile> TempFile::Create(const std::string& dir, std::string_view prefix) {
  TempFile f;
  f.dir_ = dir;
  f.prefix_ = std::string(prefix);
  auto [path, err] = f.NewPath();
  if (err) return {{}, err};
  f.path_ = std::move(path);

  // An unnamed file first: it only gets a name once its contents are on disk.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    f.handle_ = fd;
    return {std::move(f), {}};
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return {{}, PathError("open", dir, errno)};
  }
  // The file system has no unnamed files.
  for (int i = 0; i < kNameAttempts; i++) {
    fd = ::open(f.path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      f.handle_ = fd;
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

TempFile::TempFile(TempFile&& other) noexcept
    : dir_(std::move(other.dir_)),
      prefix_(std::move(other.prefix_)),
      path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      named_(other.named_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    dir_ = std::move(other.dir_);
    prefix_ = std::move(other.prefix_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    named_ = other.named_;
  }
  return *this;
}

TempFile::~TempFile() { Abandon(); }

void TempFile::Abandon() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Error TempFile::Chmod(uint32_t mode) {
  if (::fchmod(static_cast<int>(handle_), static_cast<mode_t>(mode)) != 0) {
    return PathError("chmod", path_, errno);
  }
  return {};
}

Error TempFile::Write(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path_, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Error TempFile::Sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return PathError("sync", path_, errno);
  return {};
}

Error TempFile::Close() {
  int fd = static_cast<int>(handle_);
  for (int i = 0; !named_ && i < kNameAttempts; i++) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) {
      // No /proc: naming the descriptor itself needs more privilege, but try.
      rc = ::linkat(fd, "", AT_FDCWD, path_.c_str(), AT_EMPTY_PATH);
    }
    if (rc == 0) {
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
  handle_ = -1;
  if (!named_) {
    ::close(fd);
    return PathError("link", path_, EEXIST);
  }
  if (::close(fd) != 0) return PathError("close", path_, errno);
  return {};
}

}  // namespace quelmo::lib::sys
