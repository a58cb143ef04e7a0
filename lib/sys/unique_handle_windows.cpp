/*
 * Gives UniqueHandle its Windows behaviour over CloseHandle, WriteFile and FlushFileBuffers, each
 * error naming the caller's path.
 */
#include <windows.h>

#include "lib/sys/path_error.h"
#include "lib/sys/unique_handle.h"

namespace quelmo::lib::sys {

void UniqueHandle::reset() {
  if (valid()) CloseHandle(handle());
  native_ = kNone;
}

Error UniqueHandle::WriteAll(std::string_view data, std::string_view path) const {
  while (!data.empty()) {
    DWORD n = 0;
    // WriteFile takes a 32-bit count, so a 3 GiB string goes out in pieces of at most 1 GiB, each
    // looping on what was left.
    DWORD want = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    if (!::WriteFile(handle(), data.data(), want, &n, nullptr)) {
      return PathError("write", path, GetLastError());
    }
    data.remove_prefix(n);
  }
  return {};
}

Error UniqueHandle::Sync(std::string_view path) const {
  if (!FlushFileBuffers(handle())) return PathError("sync", path, GetLastError());
  return {};
}

Error UniqueHandle::Close(std::string_view path) {
  HANDLE h = handle();
  // Cleared before CloseHandle, so a failed close leaves nothing for reset to close again.
  native_ = kNone;
  if (!CloseHandle(h)) return PathError("close", path, GetLastError());
  return {};
}

}  // namespace quelmo::lib::sys
