#include "testing/fake_control.h"

#include <string>

namespace quelmo::testing {

FakeControl::FakeControl()
    : server_info_({{"domain", "ovrel.example"},
                    {"controlKey", "controlkey:" + std::string(64, 'd')},
                    {"version", 1},
                    {"accounts", 1},
                    {"openRegister", true},
                    {"inviteRequired", false},
                    {"firstAccountIsAdmin", true},
                    {"nodeAuthRequired", true}}) {}

FakeControl::~FakeControl() { Stop(); }

nlohmann::json FakeControl::server_info() {
  std::lock_guard<std::mutex> lock(mu_);
  return server_info_;
}

void FakeControl::set_server_info(nlohmann::json info) {
  std::lock_guard<std::mutex> lock(mu_);
  server_info_ = std::move(info);
}

void FakeControl::Route(httplib::Server& server) {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    log_.Add(req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok\n", "text/plain; charset=utf-8");
  });
  server.Get("/api/server-info", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(server_info().dump(), "application/json");
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404) {
      res.set_content(R"({"error":"not found","mfaRequired":false,"code":""})", "application/json");
    }
  });
}

}  // namespace quelmo::testing
