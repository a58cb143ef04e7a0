/*
 * Serves the coordination server's account API over HTTP for tests. Route installs each endpoint
 * through a wrapper that first records the request in log_, then lets Misbehave apply any fault
 * set for its exact path. Only requests with no fault, or a fault that merely delays, reach their
 * handler, which turns a ControlState reply into a JSON response. Faults and the stopping_ flag
 * share mu_; hanging and delayed handlers sleep on wake_ until Stopping sets the flag, and each
 * run of Route clears it again. The device approval page is served as HTML, and unmatched paths
 * get a JSON 404.
 */
#include "testing/fake_control.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "lib/format.h"
#include "testing/approval_page.h"

namespace quelmo::testing {

namespace {

// A hanging handler lets go at the latest after this, so a forgotten fault
// cannot keep a test process alive.
constexpr std::chrono::seconds kLongestHang{60};

// The prefix match is exact and case-sensitive: "Bearer abc" yields "abc", while a missing header
// or any other scheme yields an empty token, which the state methods receive as is.
std::string BearerToken(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  return auth.starts_with(kBearer) ? auth.substr(kBearer.size()) : "";
}

// The request body as JSON; a body that is not JSON reads as null.
Json BodyJSON(const httplib::Request& req) {
  // With exceptions off, malformed input does not throw; nlohmann returns a discarded value, and
  // that is what the ControlState methods are handed.
  return Json::parse(req.body, nullptr, /*allow_exceptions=*/false);
}

void Send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  res.set_content(reply.body.dump(), "application/json");
}

// The approval request of a code, if there is one.
std::optional<ControlDevice> FindDevice(ControlState& state, const std::string& code) {
  for (const ControlDevice& d : state.devices()) {
    if (d.code == code) return d;
  }
  return std::nullopt;
}

}  // namespace

FakeControl::FakeControl(ControlSettings settings) : state_(std::move(settings)) {}

FakeControl::~FakeControl() { Stop(); }

std::string FakeControl::url() const { return "http://" + address(); }

// A later fault on the same path replaces the earlier one; the key is compared with req.path,
// which excludes the query string.
void FakeControl::SetFault(const std::string& path, ControlFault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  faults_[path] = std::move(fault);
}

void FakeControl::ClearFaults() {
  std::lock_guard<std::mutex> lock(mu_);
  faults_.clear();
}

// The flag is set under mu_ before notifying, so a handler that is about to wait sees it and
// returns at once instead of sleeping out its time.
void FakeControl::Stopping() {
  std::lock_guard<std::mutex> lock(mu_);
  stopping_ = true;
  wake_.notify_all();
}

bool FakeControl::Misbehave(const httplib::Request& req, httplib::Response& res) {
  // The fault is copied while mu_ is held, because wait_for releases mu_ during the wait and
  // SetFault may replace the map entry meanwhile.
  std::unique_lock<std::mutex> lock(mu_);
  auto it = faults_.find(req.path);
  if (it == faults_.end()) return false;
  const ControlFault fault = it->second;
  // A delay waits for fault.delay or until the server stops, whichever comes first, and then still
  // lets the normal handler answer.
  if (fault.kind == ControlFault::Kind::kDelay) {
    wake_.wait_for(lock, fault.delay, [&] { return stopping_; });
    return false;
  }
  if (fault.kind == ControlFault::Kind::kHang) {
    wake_.wait_for(lock, kLongestHang, [&] { return stopping_; });
    // Nothing is answered: the connection is dropped.
    res.set_content_provider(1, "text/plain",
                             [](size_t, size_t, httplib::DataSink&) { return false; });
    // The provider announces one byte and fails on its first call, so httplib closes the
    // connection instead of completing a response.
    return true;
  }
  // An answer fault sends its status, plus a body only when one was given, so Answer(503, "")
  // yields a bare 503 with no content.
  res.status = fault.status;
  if (!fault.body.empty()) res.set_content(fault.body, fault.content_type);
  return true;
}

void FakeControl::Route(httplib::Server& server) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = false;
  }
  // Every request is recorded with its body (read by then) and may meet a fault
  // before its handler runs.
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // The request is logged before faults apply, so one that hangs or gets a faked answer still
  // appears in log_ with its body.
  auto wrap = [this](Handler h) {
    return [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
      log_.Add(req);
      if (!Misbehave(req, res)) h(req, res);
    };
  };
  auto get = [&](const std::string& pattern, Handler h) {
    server.Get(pattern, wrap(std::move(h)));
  };
  auto post = [&](const std::string& pattern, Handler h) {
    server.Post(pattern, wrap(std::move(h)));
  };
  get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok\n", "text/plain; charset=utf-8");
  });
  get("/api/server-info",
      [this](const httplib::Request&, httplib::Response& res) { Send(res, state_.ServerInfo()); });
  post("/api/register", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.Register(BodyJSON(req)));
  });
  post("/api/login", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.Login(BodyJSON(req)));
  });
  get("/api/me", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.Me(BearerToken(req)));
  });
  post("/api/logout", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.Logout(BearerToken(req)));
  });
  post("/api/invites", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.CreateInvite(BearerToken(req), BodyJSON(req)));
  });
  post("/api/node-keys", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.CreateNodeKey(BearerToken(req), BodyJSON(req)));
  });
  get("/api/services", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.Services(BearerToken(req)));
  });
  get("/api/plan", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.Plan(BearerToken(req)));
  });
  // The regex's single capture group names the email action, so /api/email/change/send passes
  // "change/send" to ControlState::Email as req.matches[1].
  post(R"(/api/email/(send|verify|change/send|change/verify-old|change/confirm|change/cancel))",
       [this](const httplib::Request& req, httplib::Response& res) {
         Send(res, state_.Email(BearerToken(req), req.matches[1], BodyJSON(req)));
       });
  post("/api/device/start", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.DeviceStart(BodyJSON(req), url()));
  });
  post("/api/device/poll", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, state_.DevicePoll(BodyJSON(req)));
  });
  get("/device", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.get_param_value("code");
    res.set_content(ApprovalPage(code, FindDevice(state_, code), ""), "text/html; charset=utf-8");
  });
  post("/device", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.get_param_value("code");
    const std::string decision = req.get_param_value("decision");
    if (decision != "approve" && decision != "deny") {
      res.status = 400;
      res.set_content(ApprovalPage(code, FindDevice(state_, code), "choose Approve or Deny"),
                      "text/html; charset=utf-8");
      return;
    }
    Reply r = state_.DeviceDecide(code, req.get_param_value("username"),
                                  req.get_param_value("password"), decision == "approve");
    res.status = r.status;
    // The device is looked up after the decision, so the page reflects it: a 200 with a known
    // device shows the decided page, and anything else re-renders the form with the reply body's
    // "error" text.
    const std::optional<ControlDevice> device = FindDevice(state_, code);
    if (r.status == 200 && device) {
      res.set_content(DecidedPage(*device), "text/html; charset=utf-8");
    } else {
      res.set_content(ApprovalPage(code, device, r.body["error"].get<std::string>()),
                      "text/html; charset=utf-8");
    }
  });
  // These are registered last, and httplib tries handlers in registration order, so the catch-alls
  // only answer paths that no earlier route matched, in the same JSON shape Fail produces.
  Handler unknown = [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"error":"not found","mfaRequired":false,"code":""})", "application/json");
  };
  get(".*", unknown);
  post(".*", unknown);
}

}  // namespace quelmo::testing
