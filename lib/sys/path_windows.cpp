/*
 * Windows path pieces: '\' as separator, and FollowLinks, which asks the system for the final path
 * of a reparse point's target.
 */
#include <windows.h>

#include <string>

#include "lib/sys/path.h"
#include "lib/sys/unique_handle.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {

char PathSeparator() { return '\\'; }

std::string FollowLinks(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  UniqueHandle h(CreateFileW(wide.c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return path;
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h.handle(), buf.data(),
                                              static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return path;
    // Too small a buffer makes the call return the size needed with the null, so the loop grows
    // buf and retries; on success n excludes the null.
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(n);
  }
}

}  // namespace quelmo::lib::sys
