#include <string>

#include "testing/fake_daemon.h"
#include "testing/fake_daemon_routes.h"

namespace quelmo::testing {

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
                  d->WithState([&](DaemonState& s) { s.prefs = body; });
                  ReplyAck(res);
                });

  daemon.Handle("POST", "/localapi/settings",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  d->WithState([&](DaemonState& s) {
                    s.prefs.merge_patch(body);
                    if (!s.status.contains("Settings")) s.status["Settings"] = Json::object();
                    for (auto it = body.begin(); it != body.end(); ++it) {
                      if (it.value().is_boolean()) s.status["Settings"][it.key()] = it.value();
                    }
                  });
                  ReplyAck(res);
                });
}

}  // namespace quelmo::testing
