#include <windows.h>

#include <optional>
#include <utility>

#include "lib/format.h"
#include "lib/sys/path_error.h"
#include "lib/sys/reserved_name.h"
#include "lib/sys/stream_file.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// What an open handle is. Devices (NUL, CON, pipes and the like) carry no
// file information: asking for it fails, so their type alone answers.
Result<FileInfo> InfoOf(HANDLE h, const std::string& path) {
  if (GetFileType(h) != FILE_TYPE_DISK) return {FileInfo{}, {}};
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!GetFileInformationByHandle(h, &fi)) return {{}, PathError("stat", path, GetLastError())};
  FileInfo info;
  info.dir = (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = (fi.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  info.size =
      static_cast<int64_t>((static_cast<uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow);
  return {info, {}};
}

}  // namespace

Result<FileInfo> Stat(const std::string& path) {
  // A device name is a device wherever it stands, whether or not it opens
  // (CON without a console does not).
  if (WindowsDeviceName(BaseName(path))) return {FileInfo{}, {}};
  // Opening for no access reads the metadata of files and directories alike,
  // and tells disk files from devices.
  HANDLE h =
      CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {{}, PathError("stat", path, GetLastError())};
  Result<FileInfo> info = InfoOf(h, path);
  CloseHandle(h);
  return info;
}

Result<File> File::Open(const std::string& path) {
  // Never opened: a device may be absent, and opening one (a serial port) can
  // act on it.
  if (WindowsDeviceName(BaseName(path))) {
    return {File({}, -1), Errorf("open %s: %w", path, ErrNotRegular())};
  }
  HANDLE h = CreateFileW(
      Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {File({}, -1), PathError("open", path, GetLastError())};
  return {File(path, reinterpret_cast<intptr_t>(h)), {}};
}

Result<File> File::CreateNew(const std::string& path, uint32_t) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {File({}, -1), PathError("open", path, GetLastError())};
  return {File(path, reinterpret_cast<intptr_t>(h)), {}};
}

Result<std::optional<File>> File::OpenDevice(const std::string& path) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A device name must never become a file, even when the device is absent.
    if (ReservedFileName(BaseName(path))) return {std::nullopt, PathError("open", path, code)};
    return {std::nullopt, {}};
  }
  File f(path, reinterpret_cast<intptr_t>(h));
  if (GetFileType(h) == FILE_TYPE_DISK) return {std::nullopt, {}};
  return {std::move(f), {}};
}

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

File::~File() { Release(); }

void File::Release() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

Result<FileInfo> File::Info() const { return InfoOf(AsHandle(handle_), path_); }

ReadResult File::Read(char* buf, size_t size) {
  DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!::ReadFile(AsHandle(handle_), buf, want, &n, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, true, {}};
    return {0, false, PathError("read", path_, code)};
  }
  if (n == 0) return {0, true, {}};
  return {n, false, {}};
}

Error File::Write(std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    DWORD want = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    if (!::WriteFile(AsHandle(handle_), data.data(), want, &n, nullptr)) {
      return PathError("write", path_, GetLastError());
    }
    data.remove_prefix(n);
  }
  return {};
}

Error File::Sync() {
  if (!FlushFileBuffers(AsHandle(handle_))) return PathError("sync", path_, GetLastError());
  return {};
}

Error File::Close() {
  HANDLE h = AsHandle(std::exchange(handle_, -1));
  if (!CloseHandle(h)) return PathError("close", path_, GetLastError());
  return {};
}

}  // namespace quelmo::lib::sys
