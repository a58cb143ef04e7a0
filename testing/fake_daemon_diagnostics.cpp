#include <algorithm>
#include <string>

#include "testing/fake_daemon.h"
#include "testing/fake_daemon_routes.h"
#include "testing/json_text.h"

namespace quelmo::testing {

namespace {

// A name is resolved as a program on this machine would: a peer's host name,
// its RidavIZE name (whole, without the final dot, or its first label) or its
// node ID stands for the peer's first address. Anything else stays as it is.
std::string Resolve(const DaemonState& s, const std::string& target) {
  if (s.pings.contains(target) || !s.status.contains("Peer")) return target;
  for (const auto& [key, peer] : s.status["Peer"].items()) {
    const std::string dns = TextMember(peer, "DNSName");
    const bool named = target == TextMember(peer, "HostName") || target == TextMember(peer, "ID") ||
                       target == dns || target + "." == dns ||
                       target == dns.substr(0, dns.find('.'));
    const Json ips = peer.value("OvrelIPs", Json::array());
    if (named && !target.empty() && !ips.empty() && ips[0].is_string()) return ips[0];
  }
  return target;
}

}  // namespace

void AddDiagnosticsRoutes(FakeDaemon& daemon) {
  daemon.Handle("GET", "/localapi/netcheck", ReadMember(daemon, &DaemonState::netcheck));

  daemon.Handle("POST", "/localapi/ping",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  std::string target = body.value("IP", "");
                  if (target.empty()) target = body.value("URL", "");
                  Json answer = d->WithState([&](DaemonState& s) {
                    target = Resolve(s, target);
                    auto it = s.pings.find(target);
                    if (it == s.pings.end() || it->second.empty()) {
                      return Json{{"IP", target}, {"Err", "no matching peer"}, {"Type", "disco"}};
                    }
                    const size_t n = s.pinged[target]++;
                    return it->second[std::min(n, it->second.size() - 1)];
                  });
                  ReplyJSON(res, answer);
                });
}

}  // namespace quelmo::testing
