/*
 * POSIX directory helpers. MkdirAll creates the missing parents first by recursing on DirName.
 * Both listings share one readdir loop that skips "." and "..". ListDir stats each entry relative
 * to the open directory without following links and sorts the result by name, while ReadDirNames
 * keeps readdir's order. Errors carry the operation and the path through PathError.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/sys/directory.h"
#include "lib/sys/path.h"
#include "lib/sys/path_error.h"

namespace quelmo::lib::sys {

namespace {

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Calls visit(d, name) for each name in `dir` but "." and "..".
template <typename Visit>
Error eachName(const std::string& dir, Visit visit) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return PathError("open", dir, errno);
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells the two apart. It
    // is reset on every pass so that a value left by visit, such as a failed fstatat, is not taken
    // as a readdir failure.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) break;
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") visit(d, std::string(name));
  }
  // Saved before closedir, which may change errno.
  const int err = errno;
  ::closedir(d);
  if (err != 0) return PathError("readdir", dir, err);
  return {};
}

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
  // Walks the bits from 8 down to 0, owner to other, and (8 - bit) % 3 picks r, w or x in turn:
  // 0644 gives "rw-r--r--".
  for (int bit = 8; bit >= 0; bit--) out += (m & (1u << bit)) ? kRWX[(8 - bit) % 3] : '-';
  return out;
}

}  // namespace

Error MkdirAll(const std::string& path, uint32_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return PathError("mkdir", path, ENOTDIR);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string parent = DirName(trimmed);
  // The recursion stops at "." and "/", and also when DirName returns its own input.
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

Result<std::vector<std::string>> ReadDirNames(const std::string& dir) {
  std::vector<std::string> names;
  Error err = eachName(dir, [&](DIR*, std::string name) { names.push_back(std::move(name)); });
  if (err) return {{}, err};
  return {std::move(names), {}};
}

Result<std::vector<DirEntry>> ListDir(const std::string& dir) {
  std::vector<DirEntry> entries;
  Error err = eachName(dir, [&](DIR* d, std::string name) {
    DirEntry e{.name = std::move(name), .mode = "", .size = 0, .err = {}};
    struct stat st {};
    // Stats by name relative to the open directory, so no path needs rebuilding, and describes a
    // link itself rather than its target. On failure the entry is still listed, with err set, an
    // empty mode and size 0.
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

}  // namespace quelmo::lib::sys
