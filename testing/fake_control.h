// A stand-in for the coordination server: the account API answered from real
// state (ControlState), every request recorded, the device approval page a
// person can use, and fault modes per path.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "lib/duration.h"
#include "testing/control_state.h"
#include "testing/http_server.h"
#include "testing/request_log.h"

namespace quelmo::testing {

// How one path answers instead of following the account API.
struct ControlFault {
  enum class Kind {
    kAnswer,  // `status` with `body` (any text, or nothing)
    kHang,    // reads the request and never answers
    kDelay,   // answers normally after `delay`
  };
  Kind kind = Kind::kAnswer;
  int status = 200;
  std::string body;
  std::string content_type;
  lib::Duration delay{};

  static ControlFault Answer(int status, std::string body,
                             std::string content_type = "application/json") {
    return {Kind::kAnswer, status, std::move(body), std::move(content_type)};
  }
  static ControlFault Hang() { return {Kind::kHang, 0, "", ""}; }
  static ControlFault Delay(lib::Duration d) { return {Kind::kDelay, 0, "", "", d}; }
};

class FakeControl : public HttpServer {
 public:
  explicit FakeControl(ControlSettings settings = {});
  ~FakeControl() override;

  ControlState& state() { return state_; }
  RequestLog& log() { return log_; }

  // "http://127.0.0.1:PORT", the URL clients are given.
  std::string url() const;

  void SetFault(const std::string& path, ControlFault fault);
  void ClearFaults();

 protected:
  void Route(httplib::Server& server) override;
  void Stopping() override;

 private:
  // Applies a fault set for the request's path; false when the normal handler
  // should still answer (no fault, or one that only delays).
  bool Misbehave(const httplib::Request& req, httplib::Response& res);

  ControlState state_;
  RequestLog log_;
  std::mutex mu_;
  std::condition_variable wake_;  // releases hanging handlers
  bool stopping_ = false;
  std::map<std::string, ControlFault> faults_;
};

}  // namespace quelmo::testing
