#include <windows.h>

#include <string>
#include <utility>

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

Result<TempFile> TempFile::Create(const std::string& dir, std::string_view prefix) {
  TempFile f;
  f.dir_ = dir;
  f.prefix_ = std::string(prefix);
  for (int i = 0; i < kNameAttempts; i++) {
    auto [path, err] = f.NewPath();
    if (err) return {{}, err};
    f.path_ = std::move(path);
    HANDLE h = CreateFileW(Widen(f.path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      f.handle_ = reinterpret_cast<intptr_t>(h);
      f.named_ = true;
      return {std::move(f), {}};
    }
    DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return {{}, PathError("open", f.path_, code)};
    }
  }
  return {{}, PathError("createtemp", JoinPath(dir, f.prefix_ + "*"), ERROR_FILE_EXISTS)};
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
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

Error TempFile::Chmod(uint32_t mode) { return sys::Chmod(path_, mode); }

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
  HANDLE h = AsHandle(std::exchange(handle_, -1));
  if (!CloseHandle(h)) return PathError("close", path_, GetLastError());
  return {};
}

}  // namespace quelmo::lib::sys
