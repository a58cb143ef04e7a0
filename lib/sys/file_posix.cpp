#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "lib/format.h"
#include "lib/sys/fd_posix.h"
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

Result<std::string> ReadRegularFile(const std::string& path, int64_t limit) {
  auto refuse = [&](const Error& why) {
    return Result<std::string>{{}, Error::Wrap(Sprintf("open %s: %s", path, why.message()), why)};
  };
  // O_NONBLOCK: opening a pipe would otherwise wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    // A final symbolic link, or a socket.
    if (errno == ELOOP || errno == ENXIO) return refuse(ErrNotRegular());
    return {{}, PathError("open", path, errno)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {{}, PathError("stat", path, errno)};
  if (!S_ISREG(st.st_mode)) return refuse(ErrNotRegular());
  if (st.st_size > limit) return refuse(ErrTooLarge());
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
    // The file may have grown since it was looked at.
    if (static_cast<int64_t>(out.size()) > limit) return refuse(ErrTooLarge());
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

namespace {

// Calls visit(d, name) for each name in `dir` but "." and "..".
template <typename Visit>
Error eachName(const std::string& dir, Visit visit) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return PathError("open", dir, errno);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) break;
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") visit(d, std::string(name));
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return PathError("readdir", dir, err);
  return {};
}

}  // namespace

Result<std::vector<std::string>> ReadDirNames(const std::string& dir) {
  std::vector<std::string> names;
  Error err = eachName(dir, [&](DIR*, std::string name) { names.push_back(std::move(name)); });
  if (err) return {{}, err};
  return {std::move(names), {}};
}

Result<TempFile> TempFile::Create(const std::string& dir, std::string_view prefix, uint32_t mode) {
  TempFile f;
  f.dir_ = dir;
  f.prefix_ = std::string(prefix);
  auto [path, err] = f.NewPath();
  if (err) return {{}, err};
  f.path_ = std::move(path);

  // An unnamed file first: it only gets a name once its contents are on disk.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd >= 0) {
    f.handle_ = fd;
    return {std::move(f), {}};
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return {{}, PathError("open", dir, errno)};
  }
  // The file system has no unnamed files.
  for (int i = 0; i < kNameAttempts; i++) {
    fd =
        ::open(f.path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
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
  return WriteAllFd(static_cast<int>(handle_), data, path_);
}

Error TempFile::Sync() { return SyncFd(static_cast<int>(handle_), path_); }

namespace {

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

Error TempFile::Close() {
  int fd = static_cast<int>(handle_);
  for (int i = 0; !named_ && i < kNameAttempts; i++) {
    int rc = LinkUnnamed(fd, path_);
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

Error TempFile::Place(const std::string& path) {
  const int fd = static_cast<int>(handle_);
  // A link, unlike a rename, never replaces what is there.
  const int rc = named_ ? ::link(path_.c_str(), path.c_str()) : LinkUnnamed(fd, path);
  if (rc != 0) return PathError("link", path, errno);
  // The file is in place under its name; a second name that stays is only clutter.
  if (named_) (void)::unlink(path_.c_str());
  path_ = path;
  named_ = true;
  handle_ = -1;
  if (::close(fd) != 0) return PathError("close", path_, errno);
  return {};
}

namespace {

std::string ModeText(mode_t m) {
  char type = '-';
  if (S_ISDIR(m)) type = 'd';
  if (S_ISLNK(m)) type = 'l';
  if (S_ISCHR(m)) type = 'c';
  if (S_ISBLK(m)) type = 'b';
  if (S_ISFIFO(m)) type = 'p';
  if (S_ISSOCK(m)) type = 's';
  std::string out(1, type);
  constexpr char kRWX[] = "rwx";
  for (int bit = 8; bit >= 0; bit--) out += (m & (1u << bit)) ? kRWX[(8 - bit) % 3] : '-';
  return out;
}

}  // namespace

Result<std::vector<DirEntry>> ListDir(const std::string& dir) {
  std::vector<DirEntry> entries;
  Error err = eachName(dir, [&](DIR* d, std::string name) {
    DirEntry e{.name = std::move(name), .mode = "", .size = 0, .err = {}};
    struct stat st {};
    if (::fstatat(::dirfd(d), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      e.err = PathError("lstat", JoinPath(dir, e.name), errno);
    } else {
      e.mode = ModeText(st.st_mode);
      e.size = static_cast<int64_t>(st.st_size);
    }
    entries.push_back(std::move(e));
  });
  if (err) return {{}, err};
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return {std::move(entries), {}};
}

std::string FollowLinks(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace quelmo::lib::sys
