#include "testing/fake_daemon.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "lib/format.h"

namespace quelmo::testing {
namespace {

constexpr size_t kChunk = 64 * 1024;
// Every wait of a handler ends by itself, even when nobody stops the server.
constexpr auto kLongestHang = std::chrono::seconds(60);

// Bytes [at, at+out.size()) of a huge answer: {"Version":"aaa…a"} filling
// json_size bytes, then junk; with json_size 0 the string never ends.
void FillHuge(int64_t at, std::string& out, int64_t json_size) {
  static constexpr std::string_view kStart = R"({"Version":")";
  const int64_t end = at + static_cast<int64_t>(out.size());
  std::fill(out.begin(), out.end(), 'a');
  auto put = [&](int64_t i, char c) {
    if (i >= at && i < end) out[static_cast<size_t>(i - at)] = c;
  };
  for (size_t i = 0; i < kStart.size(); i++) put(static_cast<int64_t>(i), kStart[i]);
  if (json_size == 0) return;
  put(json_size - 2, '"');
  put(json_size - 1, '}');
  if (end > json_size) {
    std::fill(out.begin() + std::max<int64_t>(0, json_size - at), out.end(), 'x');
  }
}

void ReplyJSON(httplib::Response& res, const Json& value, int status = 200) {
  res.status = status;
  res.set_content(value.dump(), "application/json");
}

void ReplyAck(httplib::Response& res) { ReplyJSON(res, Json::object()); }

void ReplyError(httplib::Response& res, int status, const std::string& message) {
  ReplyJSON(res, {{"Error", message}}, status);
}

// The request body as JSON, or a 400 answer.
bool ParseBody(const httplib::Request& req, httplib::Response& res, Json& out) {
  out = Json::parse(req.body, nullptr, false);
  if (out.is_discarded()) {
    ReplyError(res, 400, "invalid JSON body");
    return false;
  }
  return true;
}

}  // namespace

void FillPattern(int64_t offset, char* out, size_t n) {
  static const std::string period = [] {
    std::string p(251 + kChunk, '\0');
    for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<char>(i % 251);
    return p;
  }();
  while (n > 0) {
    size_t start = static_cast<size_t>(offset % 251);
    size_t take = std::min(n, period.size() - start);
    std::memcpy(out, period.data() + start, take);
    out += take;
    n -= take;
    offset += static_cast<int64_t>(take);
  }
}

namespace {

Json Peer(const std::string& id, const std::string& key, const std::string& host,
          const std::string& ip, const std::string& os, const std::string& cur_addr,
          const std::string& relay) {
  return {{"ID", id},
          {"PublicKey", key},
          {"HostName", host},
          {"DNSName", host + ".ovrel.example."},
          {"OS", os},
          {"OvrelIPs", {ip}},
          {"Online", true},
          {"Active", true},
          {"RxBytes", 123456},
          {"TxBytes", 654321},
          {"CurAddr", cur_addr},
          {"Relay", relay},
          {"InNetworkMap", true},
          {"InRidavIZE", true}};
}

}  // namespace

DaemonState DaemonState::Default() {
  const std::string hex(64, 'a');
  DaemonState s;
  s.status = {
      {"BackendState", "Running"},
      {"Version", s.version},
      {"TUN", true},
      {"OvrelIPs", {"100.64.0.1"}},
      {"Self",
       {{"ID", 1},
        {"StableID", "nSelf"},
        {"Name", "laptop.ovrel.example."},
        {"Key", "nodekey:" + hex}}},
      {"RidavIZESuffix", "ovrel.example"},
      {"Peer",
       {{"nodekey:" + std::string(64, 'b'),
         Peer("nPhone", "nodekey:" + std::string(64, 'b'), "phone", "100.64.0.2", "android",
              "192.0.2.10:41641", "")},
        {"nodekey:" + std::string(64, 'c'), Peer("nDesk", "nodekey:" + std::string(64, 'c'), "desk",
                                                 "100.64.0.3", "windows", "", "fra")}}},
      {"NetInfo",
       {{"MappingVariesByDestIP", false},
        {"WorkingUDP", true},
        {"WorkingIPv6", false},
        {"UPnP", false},
        {"PMP", false},
        {"PCP", false},
        {"PreferredDERP", 1}}},
  };
  s.prefs = {{"ControlURL", "https://control.ovrel.example"},
             {"ControlKey", "controlkey:" + std::string(64, '0')},
             {"WantRunning", true},
             {"CorpDNS", true},
             {"NetfilterMode", "on"}};
  s.info = {{"Version", s.version},
            {"HasSavedPrefs", true},
            {"HasSavedRegistration", true},
            {"StateDir", "/var/lib/quelmod"},
            {"ControlURL", "https://control.ovrel.example"},
            {"ControlKey", "controlkey:" + std::string(64, 'd')},
            {"MachineKey", "mkey:" + std::string(64, 'e')},
            {"TUN", true}};
  s.netcheck = {{"UDPv4", true},
                {"UDPv6", false},
                {"MappingVariesByDestIP", false},
                {"PublicV4", "198.51.100.7:41641"},
                {"PublicV6", ""},
                {"LocalEndpoints", {"192.168.1.20:41641", "[fd00::20]:41641"}},
                {"PreferredDERP", 1},
                {"RegionLatency", {{"1", 12000000}, {"2", 48000000}, {"3", 0}}},
                {"Errors", {{"3", "no answer from the relay within 5s"}}},
                {"CheckedAt", "2026-12-16T09:30:00Z"}};
  s.cert = {{"name", "laptop.ovrel.example"},
            {"notAfter", "2030-01-01T00:00:00Z"},
            {"certPEM", "-----BEGIN CERTIFICATE-----\nstand-in\n-----END CERTIFICATE-----\n"},
            {"keyPEM", "-----BEGIN PRIVATE KEY-----\nstand-in\n-----END PRIVATE KEY-----\n"}};
  s.pings["100.64.0.2"] = {{"IP", "100.64.0.2"},
                           {"Latency", 3000000},
                           {"Endpoint", "192.0.2.10:41641"},
                           {"Type", "disco"}};
  s.pings["100.64.0.3"] = {
      {"IP", "100.64.0.3"}, {"Latency", 41000000}, {"DERPRegionID", 1}, {"Type", "disco"}};
  s.targets = Json::array({{{"name", "phone"},
                            {"dnsName", "phone.ovrel.example."},
                            {"address", "100.64.0.2"},
                            {"os", "android"},
                            {"online", true}},
                           {{"name", "desk"},
                            {"dnsName", "desk.ovrel.example."},
                            {"address", "100.64.0.3"},
                            {"os", "windows"},
                            {"online", false}}});
  s.files["notes.txt"] = "hello from phone\n";
  s.inbox = Json::array({{{"name", "notes.txt"},
                          {"size", 17},
                          {"from", "phone"},
                          {"received", "2026-01-02T03:04:05Z"}}});
  return s;
}

DaemonState NeverJoined(DaemonState joined) {
  DaemonState s = std::move(joined);
  s.joined_status = s.status;
  s.joined_status.erase("BackendState");
  s.status = {{"BackendState", "NeedsLogin"}, {"Version", s.version}, {"TUN", true}};
  s.prefs = {{"CorpDNS", true}, {"NetfilterMode", "on"}};
  s.info = {{"Version", s.version},
            {"StateDir", s.info.value("StateDir", "")},
            {"MachineKey", s.info.value("MachineKey", "")},
            {"TUN", true}};
  return s;
}

namespace {

void BecomeRunning(DaemonState& s) {
  s.status["BackendState"] = "Running";
  if (s.joined_status.is_object()) {
    for (auto it = s.joined_status.begin(); it != s.joined_status.end(); ++it) {
      s.status[it.key()] = it.value();
    }
    s.joined_status = nullptr;
  }
  // The node goes by the name it was brought up with.
  const std::string name = s.prefs.value("Hostname", "");
  Json& self = s.status["Self"];
  if (!name.empty() && self.is_object()) {
    const std::string old = self.value("Name", "");
    const size_t dot = old.find('.');
    self["Name"] = name + (dot == std::string::npos ? "" : old.substr(dot));
  }
}

// Where a node goes once POST /localapi/up has been applied.
void EnterAfterUp(DaemonState& s) {
  using Outcome = UpBehavior::Outcome;
  if (!s.info.value("HasSavedRegistration", false)) {
    s.status["BackendState"] = "NeedsLogin";
    return;
  }
  switch (s.up.outcome) {
    case Outcome::kRun:
      s.starting_left = s.up.starting_reads;
      if (s.starting_left > 0) {
        s.status["BackendState"] = "Starting";
      } else {
        BecomeRunning(s);
      }
      return;
    case Outcome::kNeedsMachineAuth:
      s.status["BackendState"] = "NeedsMachineAuth";
      return;
    case Outcome::kStayStarting:
      s.status["BackendState"] = "Starting";
      return;
    case Outcome::kStayStopped:
      s.status["BackendState"] = "Stopped";
      return;
  }
}

}  // namespace

FakeDaemon::FakeDaemon(DaemonState state) : state_(std::move(state)) {
  AddRoutes();
  AddFileRoutes();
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

void FakeDaemon::Route(httplib::Server& server) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = false;
  }
  auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
    Dispatch(req, res);
  };
  RouteUploads(server);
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
      auto until =
          std::chrono::steady_clock::now() +
          (fault.kind == Kind::kHang ? std::chrono::nanoseconds(kLongestHang) : fault.delay);
      std::unique_lock<std::mutex> lock(mu_);
      wake_.wait_until(lock, until, [&] { return stopping_; });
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
      return false;  // the upload route applies these while it reads
  }
  return false;
}

void FakeDaemon::Handle(const std::string& method, const std::string& path, Handler h) {
  routes_[{method, path}] = std::move(h);
}

void FakeDaemon::AddRoutes() {
  auto read = [this](Json DaemonState::*member) {
    return [this, member](const httplib::Request&, httplib::Response& res) {
      ReplyJSON(res, WithState([&](DaemonState& s) { return s.*member; }));
    };
  };
  Handle("GET", "/localapi/status", [this](const httplib::Request&, httplib::Response& res) {
    ReplyJSON(res, WithState([](DaemonState& s) {
                if (s.status.value("BackendState", "") == "Starting" &&
                    s.up.outcome == UpBehavior::Outcome::kRun) {
                  if (s.starting_left > 0) {
                    s.starting_left--;
                  } else {
                    BecomeRunning(s);
                  }
                }
                return s.status;
              }));
  });
  Handle("GET", "/localapi/prefs", read(&DaemonState::prefs));
  Handle("GET", "/localapi/info", read(&DaemonState::info));
  Handle("GET", "/localapi/netcheck", read(&DaemonState::netcheck));
  Handle("GET", "/localapi/serve", read(&DaemonState::serve));

  Handle("GET", "/localapi/version", [this](const httplib::Request&, httplib::Response& res) {
    ReplyJSON(res, {{"Version", WithState([](DaemonState& s) { return s.version; })}});
  });

  Handle("POST", "/localapi/ping", [this](const httplib::Request& req, httplib::Response& res) {
    Json body;
    if (!ParseBody(req, res, body)) return;
    std::string target = body.value("IP", "");
    if (target.empty()) target = body.value("URL", "");
    Json answer = WithState([&](DaemonState& s) {
      auto it = s.pings.find(target);
      if (it != s.pings.end()) return it->second;
      return Json{{"IP", target}, {"Err", "no matching peer"}, {"Type", "disco"}};
    });
    ReplyJSON(res, answer);
  });

  Handle("POST", "/localapi/up", [this](const httplib::Request& req, httplib::Response& res) {
    Json body;
    if (!ParseBody(req, res, body)) return;
    std::lock_guard<std::mutex> lock(mu_);
    DaemonState& s = state_;
    if (body.contains("Prefs") && body["Prefs"].is_object()) s.prefs = body["Prefs"];
    Json config = body.value("Config", Json::object());
    if (config.contains("ControlURL")) s.info["ControlURL"] = config["ControlURL"];
    if (config.contains("ControlKey")) s.info["ControlKey"] = config["ControlKey"];
    const std::string auth_key = config.value("AuthKey", "");
    if (s.up.drop_registration && auth_key.empty()) {
      s.up.drop_registration = false;
      s.info["HasSavedRegistration"] = false;
    }
    // A server may take nodes without a credential; only it can say.
    if (!auth_key.empty() || (registrar_ && !s.info.value("HasSavedRegistration", false))) {
      const std::string refusal = registrar_ ? registrar_(s.info.value("ControlURL", ""),
                                                          s.info.value("ControlKey", ""), auth_key)
                                             : "";
      if (refusal.empty()) {
        s.info["HasSavedRegistration"] = true;
        s.status.erase("Health");
      } else {
        s.status["Health"] = Json::array({refusal});
      }
    }
    s.info["HasSavedPrefs"] = true;
    s.prefs["WantRunning"] = true;
    s.prefs["LoggedOut"] = false;
    EnterAfterUp(s);
    ReplyAck(res);
  });

  Handle("POST", "/localapi/down", [this](const httplib::Request&, httplib::Response& res) {
    WithState([](DaemonState& s) {
      s.prefs["WantRunning"] = false;
      s.status["BackendState"] = "Stopped";
    });
    ReplyAck(res);
  });

  Handle("POST", "/localapi/logout", [this](const httplib::Request&, httplib::Response& res) {
    WithState([](DaemonState& s) {
      s.info["HasSavedRegistration"] = false;
      s.prefs["LoggedOut"] = true;
      s.prefs["WantRunning"] = false;
      s.status["BackendState"] = "NeedsLogin";
    });
    ReplyAck(res);
  });

  Handle("POST", "/localapi/set-prefs",
         [this](const httplib::Request& req, httplib::Response& res) {
           Json body;
           if (!ParseBody(req, res, body)) return;
           WithState([&](DaemonState& s) { s.prefs = body; });
           ReplyAck(res);
         });

  Handle("POST", "/localapi/settings", [this](const httplib::Request& req, httplib::Response& res) {
    Json body;
    if (!ParseBody(req, res, body)) return;
    WithState([&](DaemonState& s) {
      s.prefs.merge_patch(body);
      if (!s.status.contains("Settings")) s.status["Settings"] = Json::object();
      for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.value().is_boolean()) s.status["Settings"][it.key()] = it.value();
      }
    });
    ReplyAck(res);
  });

  Handle("POST", "/localapi/update", [this](const httplib::Request&, httplib::Response& res) {
    WithState([](DaemonState& s) { s.update_requested = true; });
    ReplyAck(res);
  });

  Handle("GET", "/localapi/cert", [this](const httplib::Request& req, httplib::Response& res) {
    Json cert = WithState([](DaemonState& s) { return s.cert; });
    if (req.get_param_value("key") != "1") cert.erase("keyPEM");
    ReplyJSON(res, cert);
  });

  Handle("POST", "/localapi/serve", [this](const httplib::Request& req, httplib::Response& res) {
    Json body;
    if (!ParseBody(req, res, body)) return;
    Json list = WithState([&](DaemonState& s) {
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
}

}  // namespace quelmo::testing
