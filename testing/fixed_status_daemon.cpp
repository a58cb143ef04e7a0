#include "testing/fixed_status_daemon.h"

namespace quelmo::testing {

void FixedStatusDaemon::Route(httplib::Server& server) {
  // Registered before the stand-in's catch-all routes, so it answers first.
  server.Get("/localapi/status", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(status_text_, "application/json");
  });
  FakeDaemon::Route(server);
}

}  // namespace quelmo::testing
