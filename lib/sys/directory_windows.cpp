/*
 * Windows versions of the directory helpers. Listings come from a FindFirstFileExW search of
 * "dir\*", with names narrowed to UTF-8. MkdirAll recurses on parents and uses file attributes
 * where POSIX uses stat. The mode text is built from the directory and read-only attributes alone.
 */
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/sys/directory.h"
#include "lib/sys/path.h"
#include "lib/sys/path_error.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {

namespace {

// Calls visit(entry, name) for each entry of `dir` but "." and "..".
template <typename Visit>
Error eachEntry(const std::string& dir, Visit visit) {
  WIN32_FIND_DATAW entry{};
  // FindExInfoBasic asks for no short 8.3 names, which this code does not read.
  HANDLE find = FindFirstFileExW(Widen(JoinPath(dir, "*")).c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, 0);
  // The handle arrives with the first entry already filled in, so the loop visits it before
  // calling FindNextFileW.
  if (find == INVALID_HANDLE_VALUE) return PathError("open", dir, GetLastError());
  // ERROR_NO_MORE_FILES is the normal end of the search; any other last error from FindNextFileW
  // is reported as a readdir failure.
  DWORD code = ERROR_NO_MORE_FILES;
  for (;;) {
    std::string name = Narrow(entry.cFileName);
    if (name != "." && name != "..") visit(entry, std::move(name));
    if (!FindNextFileW(find, &entry)) {
      code = GetLastError();
      break;
    }
  }
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return PathError("readdir", dir, code);
  return {};
}

}  // namespace

Error MkdirAll(const std::string& path, uint32_t mode) {
  DWORD attrs = GetFileAttributesW(Widen(path).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return {};
    return PathError("mkdir", path, ERROR_DIRECTORY);
  }
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) {
    trimmed.pop_back();
  }
  std::string parent = DirName(trimmed);
  // A parent of at most three characters that contains ':' is a drive root such as "C:\" or "C:",
  // which cannot be created, so the recursion stops there.
  bool is_root = parent.size() <= 3 && parent.find(':') != std::string::npos;
  if (parent != trimmed && parent != "." && !is_root && parent != "\\" && parent != "/") {
    if (Error e = MkdirAll(parent, mode)) return e;
  }
  if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) {
    DWORD code = GetLastError();
    // If creation failed but a directory is there now, for instance made by another process, the
    // call counts as a success.
    DWORD now = GetFileAttributesW(Widen(path).c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return PathError("mkdir", path, code);
  }
  return {};
}

Result<std::vector<std::string>> ReadDirNames(const std::string& dir) {
  std::vector<std::string> names;
  Error err = eachEntry(
      dir, [&](const WIN32_FIND_DATAW&, std::string name) { names.push_back(std::move(name)); });
  if (err) return {{}, err};
  return {std::move(names), {}};
}

Result<std::vector<DirEntry>> ListDir(const std::string& dir) {
  std::vector<DirEntry> entries;
  Error err = eachEntry(dir, [&](const WIN32_FIND_DATAW& data, std::string name) {
    // Windows keeps no permission bits: the read-only attribute stands in.
    const bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    std::string mode = isDir ? "d" : "-";
    // A read-only directory reads "dr-xr-xr-x" and a writable file "-rw-rw-rw-".
    mode += readOnly ? (isDir ? "r-xr-xr-x" : "r--r--r--") : (isDir ? "rwxrwxrwx" : "rw-rw-rw-");
    const int64_t size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    entries.push_back({.name = std::move(name), .mode = std::move(mode), .size = size, .err = {}});
  });
  if (err) return {{}, err};
  // Sorted by the bytes of the UTF-8 names, as in the POSIX listing.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return {std::move(entries), {}};
}

}  // namespace quelmo::lib::sys
