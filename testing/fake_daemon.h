// A stand-in for the node daemon: the whole local API, answered from state a
// test sets and inspects, every request recorded, and fault modes per path.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/duration.h"
#include "testing/http_server.h"
#include "testing/request_log.h"
#include "testing/transfer_queue.h"

namespace quelmo::testing {

using Json = nlohmann::json;

// How one path misbehaves instead of answering normally.
struct Fault {
  enum class Kind {
    kHang,            // reads the request and never answers
    kDelay,           // answers normally after `delay`
    kAckError,        // `status` with {"Error": text}
    kPlainError,      // `status` with text/plain `text`
    kEmptyError,      // `status` with no body
    kNotJSON,         // 200 with `text` that is not JSON
    kHuge,            // 200 with `size` bytes: a JSON object of `json_size` bytes (mostly an
                      // unknown list of zeros), then junk (with json_size 0: a string that
                      // never ends)
    kCutMidBody,      // 200 announcing `size` bytes, then closing after half of them
    kResetMidUpload,  // an upload: drops the connection once `size` bytes came in
    kSlowUpload,      // an upload: waits `delay` after every piece it reads
    kSlowDownload,    // a received file: waits `delay` before every piece it sends
    kUnsizedFile,     // a received file: sent without a length, ended by closing
  };
  Kind kind = Kind::kHang;
  int status = 500;
  std::string text;
  lib::Duration delay{};
  int64_t size = 0;
  int64_t json_size = 0;

  static Fault Hang() { return {Kind::kHang, 500, ""}; }
  static Fault Delay(lib::Duration d) { return {Kind::kDelay, 200, "", d}; }
  static Fault AckError(int status, std::string text) {
    return {Kind::kAckError, status, std::move(text)};
  }
  static Fault PlainError(int status, std::string text) {
    return {Kind::kPlainError, status, std::move(text)};
  }
  static Fault EmptyError(int status) { return {Kind::kEmptyError, status, ""}; }
  static Fault NotJSON(std::string text) { return {Kind::kNotJSON, 200, std::move(text)}; }
  static Fault Huge(int64_t size, int64_t json_size = 0) {
    return {Kind::kHuge, 200, "", {}, size, json_size};
  }
  static Fault CutMidBody(int64_t size) { return {Kind::kCutMidBody, 200, "", {}, size}; }
  static Fault ResetMidUpload(int64_t after) { return {Kind::kResetMidUpload, 200, "", {}, after}; }
  static Fault SlowUpload(lib::Duration per_piece) {
    return {Kind::kSlowUpload, 200, "", per_piece};
  }
  static Fault SlowDownload(lib::Duration per_piece) {
    return {Kind::kSlowDownload, 200, "", per_piece};
  }
  static Fault UnsizedFile() { return {Kind::kUnsizedFile, 200, ""}; }
};

// How a registered node moves after POST /localapi/up.
struct UpBehavior {
  enum class Outcome {
    kRun,               // Starting for `starting_reads` status reads, then Running
    kNeedsMachineAuth,  // an administrator has yet to approve the machine
    kStayStarting,      // never gets past Starting
    kStayStopped,       // takes the request and leaves the node Stopped
  };
  Outcome outcome = Outcome::kRun;
  int starting_reads = 0;
  // The server has dropped the node: the next up without a credential finds
  // it unregistered.
  bool drop_registration = false;
};

// What the daemon knows, as the JSON it answers with.
struct DaemonState {
  std::string version = "1.80.2-stand-in";
  Json status;    // GET /localapi/status
  Json prefs;     // GET /localapi/prefs, replaced by set-prefs, patched by settings and up
  Json info;      // GET /localapi/info
  Json netcheck;  // GET /localapi/netcheck
  Json cert;      // GET /localapi/cert ("keyPEM" only with key=1)
  Json serve = Json::array();    // ServeEntry list
  Json targets = Json::array();  // file targets
  Json inbox = Json::array();    // inbox entries
  // Where uploads are written under their names; empty: only counted.
  std::string upload_dir;
  // Ping answers by the "IP" or "URL" asked for, one per attempt in turn, the
  // last one repeated; other targets answer with an "Err".
  std::map<std::string, std::vector<Json>> pings;
  std::map<std::string, size_t> pinged;  // attempts answered so far, by target
  // Received files by name: their bytes, or a generated pattern of a size
  // (byte i is i % 251), served without holding it in memory.
  std::map<std::string, std::string> files;
  std::map<std::string, int64_t> pattern_files;
  bool update_requested = false;
  UpBehavior up;
  int starting_left = 0;  // status reads that still answer Starting
  // Members the status gains when the node first reaches Running (Self, its
  // addresses, the peers); null once joined.
  Json joined_status;

  // A running node with two peers, one direct and one relayed.
  static DaemonState Default();
};

// The machine of `joined` before it ever joined: NeedsLogin, no registration,
// no server and no pinned key. Reaching Running gives it joined's status.
DaemonState NeverJoined(DaemonState joined);

// Bytes [offset, offset+n) of a generated received file.
void FillPattern(int64_t offset, char* out, size_t n);

class FakeDaemon : public HttpServer {
 public:
  explicit FakeDaemon(DaemonState state = DaemonState::Default());
  ~FakeDaemon() override;

  // Runs f on the state under the lock; the result of f is returned.
  template <class F>
  auto WithState(F f) {
    std::lock_guard<std::mutex> lock(mu_);
    return f(state_);
  }
  DaemonState state();

  // Decides whether a credential ("" for none) registers the node with the
  // server URL and key it is pinned to: "" accepts, anything else is why not
  // (reported as health). Without one, any non-empty credential registers.
  using Registrar = std::function<std::string(const std::string& url, const std::string& key,
                                              const std::string& auth_key)>;
  void SetRegistrar(Registrar registrar);
  Registrar registrar();

  void SetFault(const std::string& path, Fault fault);
  void ClearFault(const std::string& path);
  void ClearFaults();

  RequestLog& log() { return log_; }
  TransferQueue& transfers() { return transfers_; }

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Answers one method and path. The route families (fake_daemon_routes.h)
  // call it while the daemon is built, before it serves.
  void Handle(const std::string& method, const std::string& path, Handler h);

  using UploadHandler = std::function<void(const httplib::Request&, httplib::Response&,
                                           const httplib::ContentReader&)>;
  // Answers a PUT to path with a handler that reads the body as it arrives,
  // so no upload is ever held whole. Registered like Handle.
  void HandleUpload(const std::string& path, UploadHandler h);

  // The fault set on path, if any.
  std::optional<Fault> FaultOn(const std::string& path);
  // Applies the fault; false when the normal handler should still answer.
  bool Misbehave(const Fault& fault, httplib::Response& res);

 protected:
  void Route(httplib::Server& server) override;
  void Stopping() override;

 private:
  void Dispatch(const httplib::Request& req, httplib::Response& res);

  std::mutex mu_;
  std::condition_variable wake_;  // releases hanging and delayed handlers
  bool stopping_ = false;
  DaemonState state_;
  std::map<std::string, Fault> faults_;
  Registrar registrar_;
  RequestLog log_;
  TransferQueue transfers_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::map<std::string, UploadHandler> uploads_;
};

}  // namespace quelmo::testing
