#include <string>

#include "testing/fake_daemon.h"
#include "testing/fake_daemon_routes.h"

namespace quelmo::testing {

void AddNodeRoutes(FakeDaemon& daemon) {
  daemon.Handle("GET", "/localapi/serve", ReadMember(daemon, &DaemonState::serve));
  daemon.Handle(
      "POST", "/localapi/serve",
      [d = &daemon](const httplib::Request& req, httplib::Response& res) {
        Json body;
        if (!ParseBody(req, res, body)) return;
        Json list = d->WithState([&](DaemonState& s) {
          Json kept = Json::array();
          for (const Json& e : s.serve) {
            if (e.value("port", 0) != body.value("port", 0)) kept.push_back(e);
          }
          if (!body.value("target", "").empty()) {
            Json entry = {{"port", body.value("port", 0)}, {"target", body.value("target", "")}};
            if (!body.value("name", "").empty()) entry["name"] = body["name"];
            kept.push_back(entry);
          }
          s.serve = kept;
          return kept;
        });
        ReplyJSON(res, list);
      });

  daemon.Handle("GET", "/localapi/cert",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json cert = d->WithState([](DaemonState& s) { return s.cert; });
                  if (req.get_param_value("key") != "1") cert.erase("keyPEM");
                  ReplyJSON(res, cert);
                });

  daemon.Handle("POST", "/localapi/update",
                [d = &daemon](const httplib::Request&, httplib::Response& res) {
                  d->WithState([](DaemonState& s) { s.update_requested = true; });
                  ReplyAck(res);
                });
}

}  // namespace quelmo::testing
