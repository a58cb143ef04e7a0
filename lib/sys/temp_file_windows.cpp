#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/sys/path.h"
#include "lib/sys/path_error.h"
#include "lib/sys/temp_file.h"
#include "lib/sys/utf16_windows.h"
#include "lib/sys/winerror.h"

namespace quelmo::lib::sys {

namespace {

constexpr int kNameAttempts = 10000;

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
    UniqueHandle owned(token);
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
      f.handle_ = UniqueHandle(h);
      f.named_ = true;
      // Gone with the handle, also when the process dies, until Close keeps it.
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

Error TempFile::Chmod(uint32_t mode) {
  // Through the handle: a file marked for deletion cannot be opened by name.
  HANDLE h = handle_.handle();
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

Error TempFile::Close() {
  if (!SetDeleteOnClose(handle_.handle(), false)) {
    Error e = PathError("close", path_, GetLastError());
    Abandon();
    return e;
  }
  return handle_.Close(path_);
}

Error TempFile::Place(const std::string& path) {
  // Closed under its temporary name first: the open handle shares nothing, so
  // the file cannot be renamed by name while it is open.
  if (handle_.valid()) {
    if (Error e = Close()) return e;
  }
  // Without MOVEFILE_REPLACE_EXISTING a file already there stays.
  if (!MoveFileExW(Widen(path_).c_str(), Widen(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return PathError("rename", path_ + " " + path, GetLastError());
  }
  path_ = path;
  return {};
}

}  // namespace quelmo::lib::sys
