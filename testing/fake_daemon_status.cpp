#include <algorithm>
#include <string>

#include "testing/fake_daemon.h"
#include "testing/fake_daemon_routes.h"
#include "testing/settings_patch.h"

namespace quelmo::testing {

namespace {

// The exit node the preferences name now shows in the status: the peer
// chosen by node ID or address carries the mark, and the status describes it.
void ShowExitNode(DaemonState& s) {
  const std::string id = s.prefs.value("ExitNodeID", "");
  const std::string ip = s.prefs.value("ExitNodeIP", "");
  s.status.erase("ExitNodeStatus");
  if (!s.status.contains("Peer")) return;
  for (auto& [key, peer] : s.status["Peer"].items()) {
    const Json ips = peer.value("OvrelIPs", Json::array());
    const bool chosen = (!id.empty() && peer.value("ID", Json()) == id) ||
                        (!ip.empty() && std::find(ips.begin(), ips.end(), ip) != ips.end());
    peer.erase("ExitNode");
    if (!chosen) continue;
    peer["ExitNode"] = true;
    s.status["ExitNodeStatus"] = {{"ID", peer.value("ID", Json())},
                                  {"Name", peer.value("HostName", "")},
                                  {"Approved", peer.value("ExitNodeOption", false)},
                                  {"Online", peer.value("Online", false)},
                                  {"OvrelIPs", ips}};
  }
}

}  // namespace

void AddStatusRoutes(FakeDaemon& daemon) {
  daemon.Handle("GET", "/localapi/status",
                [d = &daemon](const httplib::Request&, httplib::Response& res) {
                  ReplyJSON(res, d->WithState([](DaemonState& s) {
                    AdvanceStarting(s);
                    return s.status;
                  }));
                });
  daemon.Handle("GET", "/localapi/prefs", ReadMember(daemon, &DaemonState::prefs));
  daemon.Handle("GET", "/localapi/info", ReadMember(daemon, &DaemonState::info));

  daemon.Handle(
      "GET", "/localapi/version", [d = &daemon](const httplib::Request&, httplib::Response& res) {
        ReplyJSON(res, {{"Version", d->WithState([](DaemonState& s) { return s.version; })}});
      });

  daemon.Handle("POST", "/localapi/set-prefs",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  d->WithState([&](DaemonState& s) {
                    const bool exit_changed =
                        s.prefs.value("ExitNodeID", "") != body.value("ExitNodeID", "") ||
                        s.prefs.value("ExitNodeIP", "") != body.value("ExitNodeIP", "");
                    s.prefs = body;
                    if (exit_changed) ShowExitNode(s);
                  });
                  ReplyAck(res);
                });

  daemon.Handle("POST", "/localapi/settings",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  d->WithState([&](DaemonState& s) {
                    ApplySettingsPatch(s.prefs, body);
                    if (!s.status.contains("Settings")) s.status["Settings"] = Json::object();
                    for (auto it = body.begin(); it != body.end(); ++it) {
                      if (it.value().is_boolean()) s.status["Settings"][it.key()] = it.value();
                    }
                  });
                  ReplyAck(res);
                });
}

}  // namespace quelmo::testing
