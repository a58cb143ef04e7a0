#include <algorithm>
#include <string>

#include "testing/fake_daemon.h"
#include "testing/fake_daemon_routes.h"

namespace quelmo::testing {

void AddDiagnosticsRoutes(FakeDaemon& daemon) {
  daemon.Handle("GET", "/localapi/netcheck", ReadMember(daemon, &DaemonState::netcheck));

  daemon.Handle("POST", "/localapi/ping",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  std::string target = body.value("IP", "");
                  if (target.empty()) target = body.value("URL", "");
                  Json answer = d->WithState([&](DaemonState& s) {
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
