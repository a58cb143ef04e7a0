/*
 * Serves the node daemon's local API for tests. Each buffered request goes through Dispatch, which
 * records it, applies any fault set for its path through Misbehave, and then calls the handler
 * registered for its method and path. Upload paths are instead installed as streaming PUT handlers
 * that bypass Dispatch. The constructor lets every route family register, and Route later copies
 * the upload handlers into the server, so all registration must finish before serving. State,
 * faults and registrar are guarded by mu_; hangs and delays wait on wake_ until Stopping sets
 * stopping_.
 */
#include "testing/fake_daemon.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

#include "lib/format.h"
#include "testing/fake_daemon_routes.h"

namespace quelmo::testing {
namespace {

// Every wait of a handler ends by itself, even when nobody stops the server.
constexpr auto kLongestHang = std::chrono::seconds(60);

// Bytes [at, at+out.size()) of a huge answer: {"Version":"huge","Padding":[0,…]}
// filling json_size bytes, then junk; with json_size 0 a string that never ends.
void FillHuge(int64_t at, std::string& out, int64_t json_size) {
  const std::string_view start =
      json_size == 0 ? R"({"Version":")" : R"({"Version":"huge","Padding":[)";
  const int64_t end = at + static_cast<int64_t>(out.size());
  const int64_t items = static_cast<int64_t>(start.size());
  // Each byte is first given the pattern: with json_size 0 it is all 'a', otherwise '0' and ','
  // alternate from the end of the prefix. The prefix, closing brackets and trailing junk are then
  // written over it through put, which ignores positions outside this chunk.
  for (int64_t i = at; i < end; i++) {
    out[static_cast<size_t>(i - at)] = json_size == 0 ? 'a' : ((i - items) % 2 == 0 ? '0' : ',');
  }
  auto put = [&](int64_t i, char c) {
    if (i >= at && i < end) out[static_cast<size_t>(i - at)] = c;
  };
  for (size_t i = 0; i < start.size(); i++) put(static_cast<int64_t>(i), start[i]);
  if (json_size == 0) return;
  // "0,0,…,0]}", or "…,0,10]}" when the size is off by one.
  if ((json_size - 3 - items) % 2 != 0) {
    put(json_size - 4, '1');
    put(json_size - 3, '0');
  }
  put(json_size - 2, ']');
  put(json_size - 1, '}');
  // From json_size onward every byte becomes 'x'; the max with 0 covers a chunk that starts after
  // the JSON has already ended.
  if (end > json_size) {
    std::fill(out.begin() + std::max<int64_t>(0, json_size - at), out.end(), 'x');
  }
}

}  // namespace

void ReplyJSON(httplib::Response& res, const Json& value, int status) {
  res.status = status;
  res.set_content(value.dump(), "application/json");
}

void ReplyAck(httplib::Response& res) { ReplyJSON(res, Json::object()); }

void ReplyError(httplib::Response& res, int status, const std::string& message) {
  ReplyJSON(res, {{"Error", message}}, status);
}

// On a body that is not JSON this has already answered 400, so callers simply return when it gives
// false.
bool ParseBody(const httplib::Request& req, httplib::Response& res, Json& out) {
  out = Json::parse(req.body, nullptr, false);
  if (out.is_discarded()) {
    ReplyError(res, 400, "invalid JSON body");
    return false;
  }
  return true;
}

// The member is copied under the lock and the copy is serialized, so no other thread changes it
// during dump().
FakeDaemon::Handler ReadMember(FakeDaemon& daemon, Json DaemonState::*member) {
  return [d = &daemon, member](const httplib::Request&, httplib::Response& res) {
    ReplyJSON(res, d->WithState([&](DaemonState& s) { return s.*member; }));
  };
}

FakeDaemon::FakeDaemon(DaemonState state) : state_(std::move(state)) {
  // Route families register through Handle and HandleUpload here, before any server runs; routes_
  // and uploads_ are not locked, so nothing may register afterwards.
  for (RouteFamily add : kRouteFamilies) add(*this);
}

FakeDaemon::~FakeDaemon() { Stop(); }

DaemonState FakeDaemon::state() {
  std::lock_guard<std::mutex> lock(mu_);
  return state_;
}

void FakeDaemon::SetRegistrar(Registrar registrar) {
  std::lock_guard<std::mutex> lock(mu_);
  registrar_ = std::move(registrar);
}

FakeDaemon::Registrar FakeDaemon::registrar() {
  std::lock_guard<std::mutex> lock(mu_);
  return registrar_;
}

void FakeDaemon::SetFault(const std::string& path, Fault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  faults_[path] = std::move(fault);
}

void FakeDaemon::ClearFault(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    faults_.erase(path);
  }
  wake_.notify_all();
}

void FakeDaemon::ClearFaults() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    faults_.clear();
  }
  wake_.notify_all();
}

void FakeDaemon::HandleUpload(const std::string& path, UploadHandler h) {
  uploads_[path] = std::move(h);
}

std::optional<Fault> FakeDaemon::FaultOn(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  if (auto it = faults_.find(path); it != faults_.end()) return it->second;
  return std::nullopt;
}

void FakeDaemon::Route(httplib::Server& server) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = false;
  }
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    Dispatch(req, res);
  };
  // Ahead of the buffered routes, which would read the whole body first.
  for (const auto& [path, handler] : uploads_) server.Put(path, handler);
  // The catch-alls for every method funnel into Dispatch, which resolves the route itself, so an
  // unknown path gets Dispatch's JSON 404.
  server.Get(".*", dispatch);
  server.Post(".*", dispatch);
  server.Put(".*", dispatch);
  server.Delete(".*", dispatch);
  server.Patch(".*", dispatch);
}

void FakeDaemon::Stopping() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
}

// Logging comes first, so hung and failing requests are still recorded; the fault is copied out so
// mu_ is not held when Misbehave waits.
void FakeDaemon::Dispatch(const httplib::Request& req, httplib::Response& res) {
  log_.Add(req);
  std::optional<Fault> fault;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto it = faults_.find(req.path); it != faults_.end()) fault = it->second;
  }
  if (fault && Misbehave(*fault, res)) return;
  auto route = routes_.find({req.method, req.path});
  if (route == routes_.end()) {
    ReplyError(res, 404, lib::Sprintf("no such endpoint: %s %s", req.method, req.path));
    return;
  }
  route->second(req, res);
}

bool FakeDaemon::Misbehave(const Fault& fault, httplib::Response& res) {
  using Kind = Fault::Kind;
  switch (fault.kind) {
    case Kind::kHang:
    case Kind::kDelay: {
      // A hang waits kLongestHang and a delay waits its own length; both end early when the server
      // stops.
      auto until =
          std::chrono::steady_clock::now() +
          (fault.kind == Kind::kHang ? std::chrono::nanoseconds(kLongestHang) : fault.delay);
      std::unique_lock<std::mutex> lock(mu_);
      wake_.wait_until(lock, until, [&] { return stopping_; });
      // A hang always drops the connection, and so does a delay cut short by stopping; a delay
      // that ran its course returns false so the normal route answers late.
      if (fault.kind == Kind::kHang || stopping_) {
        // Nothing useful can be answered any more; drop the connection.
        res.set_content_provider(1, "text/plain",
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return true;
      }
      return false;
    }
    case Kind::kAckError:
      ReplyError(res, fault.status, fault.text);
      return true;
    case Kind::kPlainError:
    case Kind::kNotJSON:
      res.status = fault.status;
      res.set_content(fault.text, "text/plain; charset=utf-8");
      return true;
    case Kind::kEmptyError:
      res.status = fault.status;
      return true;
    case Kind::kHuge:
    case Kind::kCutMidBody: {
      const int64_t size = fault.size;
      // kHuge streams all size bytes; kCutMidBody announces size, but its provider gives up at
      // size/2. CutMidBody(1000) announces 1000 bytes and closes after 500 that open a JSON string
      // and never close it.
      const int64_t stop_at = fault.kind == Kind::kHuge ? size : size / 2;
      const int64_t json_size = fault.kind == Kind::kHuge ? fault.json_size : 0;
      res.status = 200;
      res.set_content_provider(
          static_cast<size_t>(size), "application/json",
          [stop_at, json_size](size_t offset, size_t, httplib::DataSink& sink) {
            const int64_t at = static_cast<int64_t>(offset);
            if (at >= stop_at) return false;
            std::string chunk(static_cast<size_t>(std::min<int64_t>(kChunk, stop_at - at)), 'a');
            FillHuge(at, chunk, json_size);
            sink.write(chunk.data(), chunk.size());
            return true;
          });
      return true;
    }
    case Kind::kResetMidUpload:
    case Kind::kSlowUpload:
    case Kind::kSlowDownload:
    case Kind::kUnsizedFile:
      return false;  // the file routes apply these while they stream
  }
  return false;
}

// A second registration for the same method and path replaces the first.
void FakeDaemon::Handle(const std::string& method, const std::string& path, Handler h) {
  routes_[{method, path}] = std::move(h);
}

}  // namespace quelmo::testing
