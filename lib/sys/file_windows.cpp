#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/format.h"
#include "lib/sys/file.h"
#include "lib/sys/path_error.h"
#include "lib/sys/utf16_windows.h"
#include "lib/sys/winerror.h"

namespace quelmo::lib::sys {

namespace {

constexpr int kNameAttempts = 10000;

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// A security descriptor that lets the current user in and nobody else, and
// inherits nothing from the directory.
class OwnerOnly {
 public:
  OwnerOnly() = default;
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;
  ~OwnerOnly() {
    if (sd_ != nullptr) LocalFree(sd_);
  }

  Error Init() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      return Error::New("reading the user's identity: " + SystemMessage(GetLastError()));
    }
    Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    LPWSTR sid = nullptr;
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
      return Error::New("reading the user's identity: " + SystemMessage(GetLastError()));
    }
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd_,
                                                              nullptr)) {
      return Error::New("building owner-only access: " + SystemMessage(GetLastError()));
    }
    return {};
  }

  SECURITY_ATTRIBUTES attributes() { return {sizeof(SECURITY_ATTRIBUTES), sd_, FALSE}; }

 private:
  PSECURITY_DESCRIPTOR sd_ = nullptr;
};

// Marks an open file to be deleted when its last handle closes, or clears the mark.
bool SetDeleteOnClose(HANDLE h, bool on) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof(info)) != 0;
}

}  // namespace

char PathSeparator() { return '\\'; }

Result<std::string> ReadFile(const std::string& path) {
  Handle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return {{}, PathError("open", path, GetLastError())};
  std::string out;
  char buf[16 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf, sizeof(buf), &n, nullptr)) {
      return {{}, PathError("read", path, GetLastError())};
    }
    if (n == 0) return {std::move(out), {}};
    out.append(buf, n);
  }
}

Result<std::string> ReadRegularFile(const std::string& path, int64_t limit) {
  auto refuse = [&](const Error& why) {
    return Result<std::string>{{}, Error::Wrap(Sprintf("open %s: %s", path, why.message()), why)};
  };
  // The handle is opened on a reparse point itself rather than its target, and
  // on a directory too, so that both can be recognised and refused.
  Handle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return {{}, PathError("open", path, GetLastError())};
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return refuse(ErrNotRegular());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) {
    return {{}, PathError("stat", path, GetLastError())};
  }
  if (info.dwFileAttributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
    return refuse(ErrNotRegular());
  }
  const int64_t size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) return refuse(ErrTooLarge());
  std::string out;
  char buf[16 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf, sizeof(buf), &n, nullptr)) {
      return {{}, PathError("read", path, GetLastError())};
    }
    if (n == 0) return {std::move(out), {}};
    out.append(buf, n);
    // The file may have grown since it was looked at.
    if (static_cast<int64_t>(out.size()) > limit) return refuse(ErrTooLarge());
  }
}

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
  bool is_root = parent.size() <= 3 && parent.find(':') != std::string::npos;
  if (parent != trimmed && parent != "." && !is_root && parent != "\\" && parent != "/") {
    if (Error e = MkdirAll(parent, mode)) return e;
  }
  if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) {
    DWORD code = GetLastError();
    DWORD now = GetFileAttributesW(Widen(path).c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return PathError("mkdir", path, code);
  }
  return {};
}

Result<uint32_t> Permissions(const std::string& path) {
  DWORD attrs = GetFileAttributesW(Widen(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return {0, PathError("stat", path, GetLastError())};
  uint32_t mode = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? 0777 : 0666;
  if (attrs & FILE_ATTRIBUTE_READONLY) mode &= ~uint32_t{0222};
  return {mode, {}};
}

Error Chmod(const std::string& path, uint32_t mode) {
  std::wstring wide = Widen(path);
  DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return PathError("chmod", path, GetLastError());
  DWORD want =
      (mode & 0200) ? (attrs & ~DWORD{FILE_ATTRIBUTE_READONLY}) : (attrs | FILE_ATTRIBUTE_READONLY);
  if (want != attrs && !SetFileAttributesW(wide.c_str(), want)) {
    return PathError("chmod", path, GetLastError());
  }
  return {};
}

Error Rename(const std::string& from, const std::string& to) {
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return PathError("rename", from + " " + to, GetLastError());
  }
  return {};
}

Error Remove(const std::string& path) {
  std::wstring wide = Widen(path);
  if (DeleteFileW(wide.c_str())) return {};
  DWORD code = GetLastError();
  if (RemoveDirectoryW(wide.c_str())) return {};
  return PathError("remove", path, code);
}

namespace {

// Calls visit(entry, name) for each entry of `dir` but "." and "..".
template <typename Visit>
Error eachEntry(const std::string& dir, Visit visit) {
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileExW(Widen(JoinPath(dir, "*")).c_str(), FindExInfoBasic, &entry,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return PathError("open", dir, GetLastError());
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

Result<std::vector<std::string>> ReadDirNames(const std::string& dir) {
  std::vector<std::string> names;
  Error err = eachEntry(
      dir, [&](const WIN32_FIND_DATAW&, std::string name) { names.push_back(std::move(name)); });
  if (err) return {{}, err};
  return {std::move(names), {}};
}

Result<TempFile> TempFile::Create(const std::string& dir, std::string_view prefix, uint32_t mode) {
  TempFile f;
  f.dir_ = dir;
  f.prefix_ = std::string(prefix);
  OwnerOnly owner_only;
  std::optional<SECURITY_ATTRIBUTES> security;
  if ((mode & 077) == 0) {
    if (Error e = owner_only.Init()) return {{}, e};
    security = owner_only.attributes();
  }
  for (int i = 0; i < kNameAttempts; i++) {
    auto [path, err] = f.NewPath();
    if (err) return {{}, err};
    f.path_ = std::move(path);
    HANDLE h =
        CreateFileW(Widen(f.path_).c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0,
                    security ? &*security : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      f.handle_ = reinterpret_cast<intptr_t>(h);
      f.named_ = true;
      // Gone with the handle, also when the process dies, until Close keeps it.
      // Without the mark only a crash leaves the file: callers that give up remove it.
      (void)SetDeleteOnClose(h, true);
      return {std::move(f), {}};
    }
    DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return {{}, PathError("open", f.path_, code)};
    }
  }
  return {{}, PathError("createtemp", JoinPath(dir, f.prefix_ + "*"), ERROR_FILE_EXISTS)};
}

void TempFile::Abandon() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

Error TempFile::Chmod(uint32_t mode) {
  // Through the handle: a file marked for deletion cannot be opened by name.
  HANDLE h = AsHandle(handle_);
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof(info))) {
    return PathError("chmod", path_, GetLastError());
  }
  const DWORD want = (mode & 0200) ? (info.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY})
                                   : (info.FileAttributes | FILE_ATTRIBUTE_READONLY);
  if (want == info.FileAttributes) return {};
  info.FileAttributes = want;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof(info))) {
    return PathError("chmod", path_, GetLastError());
  }
  return {};
}

Error TempFile::Write(std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    DWORD want = data.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(data.size());
    if (!WriteFile(AsHandle(handle_), data.data(), want, &n, nullptr)) {
      return PathError("write", path_, GetLastError());
    }
    data.remove_prefix(n);
  }
  return {};
}

Error TempFile::Sync() {
  if (!FlushFileBuffers(AsHandle(handle_))) return PathError("sync", path_, GetLastError());
  return {};
}

Error TempFile::Close() {
  if (!SetDeleteOnClose(AsHandle(handle_), false)) {
    Error e = PathError("close", path_, GetLastError());
    Abandon();
    return e;
  }
  HANDLE h = AsHandle(std::exchange(handle_, -1));
  if (!CloseHandle(h)) return PathError("close", path_, GetLastError());
  return {};
}

Error TempFile::Place(const std::string& path) {
  // Closed under its temporary name first: the open handle shares nothing, so
  // the file cannot be renamed by name while it is open.
  if (handle_ != -1) {
    if (Error e = Close()) return e;
  }
  // Without MOVEFILE_REPLACE_EXISTING a file already there stays.
  if (!MoveFileExW(Widen(path_).c_str(), Widen(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return PathError("rename", path_ + " " + path, GetLastError());
  }
  path_ = path;
  return {};
}

Result<std::vector<DirEntry>> ListDir(const std::string& dir) {
  std::vector<DirEntry> entries;
  Error err = eachEntry(dir, [&](const WIN32_FIND_DATAW& data, std::string name) {
    // Windows keeps no permission bits: the read-only attribute stands in.
    const bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    std::string mode = isDir ? "d" : "-";
    mode += readOnly ? (isDir ? "r-xr-xr-x" : "r--r--r--") : (isDir ? "rwxrwxrwx" : "rw-rw-rw-");
    const int64_t size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    entries.push_back({.name = std::move(name), .mode = std::move(mode), .size = size, .err = {}});
  });
  if (err) return {{}, err};
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return {std::move(entries), {}};
}

std::string FollowLinks(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  Handle h(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return path;
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED);
    if (n == 0) return path;
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(n);
  }
}

}  // namespace quelmo::lib::sys
