/*
 * Answers host.h's questions on POSIX from environment variables, uname and build macros, reading
 * them afresh on each call.
 */
#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lib/format.h"
#include "lib/sys/host.h"

namespace quelmo::lib::sys {

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

std::string TempDir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

Result<std::string> Hostname() {
  struct utsname u {};
  if (::uname(&u) != 0) return {"", Errorf("uname: %s", std::strerror(errno))};
  return {u.nodename, {}};
}

const char* OSName() { return "linux"; }

const char* ArchName() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#else
#error "unsupported processor"
#endif
}

}  // namespace quelmo::lib::sys
