// A stand-in for the coordination server: health and server facts so far.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>

#include "testing/http_server.h"
#include "testing/request_log.h"

namespace quelmo::testing {

class FakeControl : public HttpServer {
 public:
  FakeControl();
  ~FakeControl() override;

  // The answer of GET /api/server-info; tests change it freely.
  nlohmann::json server_info();
  void set_server_info(nlohmann::json info);

  RequestLog& log() { return log_; }

 protected:
  void Route(httplib::Server& server) override;

 private:
  std::mutex mu_;
  nlohmann::json server_info_;
  RequestLog log_;
};

}  // namespace quelmo::testing
