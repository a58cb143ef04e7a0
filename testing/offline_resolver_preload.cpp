// Preloaded (LD_PRELOAD) into a program under test, it answers host name
// lookups from the table in QUELMO_OFFLINE_HOSTS, "name=address" pairs
// separated by spaces, and fails every other name at once: a black-box run
// resolves the names it needs and never asks a DNS server. Wine's name
// lookups end in the host's getaddrinfo too, so quelmo.exe is covered.
// Address literals and lookups without a name go to the real getaddrinfo,
// which answers them without the network.
// Built as a shared library of its own, never linked into a program.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using getaddrinfoFunc = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

bool isLiteral(const char* node) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, node, buf) == 1 || inet_pton(AF_INET6, node, buf) == 1;
}

// The address the table gives `node` (one trailing dot ignored, any letter
// case); empty when it has none.
std::string_view lookup(std::string_view node) {
  if (node.ends_with('.')) node.remove_suffix(1);
  const char* env = std::getenv("QUELMO_OFFLINE_HOSTS");
  std::string_view table = env == nullptr ? "" : env;
  while (!table.empty()) {
    const size_t end = table.find(' ');
    const std::string_view entry = table.substr(0, end);
    table = end == std::string_view::npos ? "" : table.substr(end + 1);
    const size_t eq = entry.find('=');
    if (eq == node.size() && strncasecmp(entry.data(), node.data(), eq) == 0) {
      return entry.substr(eq + 1);
    }
  }
  return {};
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** res) {
  auto real = reinterpret_cast<getaddrinfoFunc>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (real == nullptr) return EAI_FAIL;
  if (node == nullptr || isLiteral(node)) return real(node, service, hints, res);
  const std::string_view addr = lookup(node);
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.empty() || addr.size() >= sizeof text) return EAI_NONAME;
  std::memcpy(text, addr.data(), addr.size());
  addrinfo numeric{};
  if (hints != nullptr) numeric = *hints;
  numeric.ai_flags = (numeric.ai_flags | AI_NUMERICHOST) & ~AI_CANONNAME;
  return real(text, service, &numeric, res);
}
