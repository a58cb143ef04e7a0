/*
 * Gives the fake daemon a registrar that checks each registration against the fake coordination
 * server. The URL must name that server, any pinned key must equal its control key, and the auth
 * key must be redeemed by its state. Each failed check returns a refusal message, and "" means the
 * registration went through.
 */
#include "testing/registration.h"

#include <string>
#include <string_view>

namespace quelmo::testing {

namespace {

// Strips every trailing slash, so a URL ending in "//" compares the same as it does without the
// slashes.
std::string_view WithoutTrailingSlash(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return url;
}

}  // namespace

void RegisterThrough(FakeDaemon& daemon, FakeControl& control) {
  daemon.SetRegistrar([&control](const std::string& url, const std::string& key,
                                 const std::string& auth_key) -> std::string {
    if (WithoutTrailingSlash(url) != control.url()) {
      return "cannot reach the coordination server at \"" + url + "\"";
    }
    // Nothing pinned is the daemon trusting the first key it sees.
    const std::string server_key = control.state().settings().control_key;
    if (!key.empty() && key != server_key) {
      return "the coordination server presented " + server_key + ", not the pinned " + key;
    }
    // Redeeming comes only after both checks pass, so a wrong URL or key leaves the auth key
    // unspent.
    const std::string refusal = control.state().RedeemNodeKey(auth_key);
    return refusal.empty() ? "" : "registration refused: " + refusal;
  });
}

}  // namespace quelmo::testing
