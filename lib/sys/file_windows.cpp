#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "lib/format.h"
#include "lib/sys/file.h"
#include "lib/sys/path.h"
#include "lib/sys/path_error.h"
#include "lib/sys/reserved_name.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {

namespace {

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
  UniqueHandle h(CreateFileW(Widen(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return {{}, PathError("stat", path, GetLastError())};
  return InfoOf(h.handle(), path);
}

Result<File> File::Open(const std::string& path) {
  // Never opened: a device may be absent, and opening one (a serial port) can
  // act on it.
  if (WindowsDeviceName(BaseName(path))) {
    return {File(), Errorf("open %s: %w", path, ErrNotRegular())};
  }
  UniqueHandle h(CreateFileW(
      Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h.valid()) return {File(), PathError("open", path, GetLastError())};
  return {File(path, std::move(h)), {}};
}

Result<File> File::OpenRegular(const std::string& path) {
  // The handle is opened on a reparse point itself rather than its target, and
  // on a directory too, so that both can be recognised and refused.
  UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return {File(), PathError("open", path, GetLastError())};
  const Error not_regular = Errorf("open %s: %w", path, ErrNotRegular());
  if (GetFileType(h.handle()) != FILE_TYPE_DISK) return {File(), not_regular};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.handle(), &info)) {
    return {File(), PathError("stat", path, GetLastError())};
  }
  if (info.dwFileAttributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
    return {File(), not_regular};
  }
  return {File(path, std::move(h)), {}};
}

Result<File> File::CreateNew(const std::string& path, uint32_t) {
  UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return {File(), PathError("open", path, GetLastError())};
  return {File(path, std::move(h)), {}};
}

Result<std::optional<File>> File::OpenDevice(const std::string& path) {
  UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD code = GetLastError();
    // A device name must never become a file, even when the device is absent.
    if (ReservedFileName(BaseName(path))) return {std::nullopt, PathError("open", path, code)};
    return {std::nullopt, {}};
  }
  if (GetFileType(h.handle()) == FILE_TYPE_DISK) return {std::nullopt, {}};
  return {File(path, std::move(h)), {}};
}

Result<FileInfo> File::Info() const { return InfoOf(handle_.handle(), path_); }

ReadResult File::Read(char* buf, size_t size) {
  DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!::ReadFile(handle_.handle(), buf, want, &n, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, true, {}};
    return {0, false, PathError("read", path_, code)};
  }
  if (n == 0) return {0, true, {}};
  return {n, false, {}};
}

Result<std::string> ReadFile(const std::string& path) {
  UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return {{}, PathError("open", path, GetLastError())};
  File f(path, std::move(h));
  return ReadAll(f);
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

}  // namespace quelmo::lib::sys
