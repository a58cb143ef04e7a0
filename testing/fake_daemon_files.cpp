#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "lib/format.h"
#include "testing/fake_daemon.h"
#include "testing/fake_daemon_routes.h"

namespace quelmo::testing {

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

std::string NewTaskID() {
  static std::mt19937_64 rng{std::random_device{}()};
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  return lib::Sprintf("%016x", rng());
}

std::string Now() {
  auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

void AddFileRoutes(FakeDaemon& daemon) {
  daemon.Handle("GET", "/localapi/file/targets", ReadMember(daemon, &DaemonState::targets));
  daemon.Handle("GET", "/localapi/file/inbox", ReadMember(daemon, &DaemonState::inbox));

  daemon.Handle("GET", "/localapi/file/get",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  const std::string name = req.get_param_value("name");
                  std::optional<std::string> bytes;
                  int64_t pattern = -1;
                  d->WithState([&](DaemonState& s) {
                    if (auto it = s.files.find(name); it != s.files.end()) bytes = it->second;
                    if (auto it = s.pattern_files.find(name); it != s.pattern_files.end())
                      pattern = it->second;
                  });
                  if (bytes) {
                    res.set_content(*bytes, "application/octet-stream");
                  } else if (pattern >= 0) {
                    res.set_content_provider(
                        static_cast<size_t>(pattern), "application/octet-stream",
                        [](size_t offset, size_t length, httplib::DataSink& sink) {
                          std::string chunk(std::min(length, kChunk), '\0');
                          FillPattern(static_cast<int64_t>(offset), chunk.data(), chunk.size());
                          sink.write(chunk.data(), chunk.size());
                          return true;
                        });
                  } else {
                    ReplyError(res, 404, lib::Sprintf("file %q not found", name));
                  }
                });

  daemon.Handle("DELETE", "/localapi/file/get",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  const std::string name = req.get_param_value("name");
                  bool found = d->WithState([&](DaemonState& s) {
                    bool had = s.files.erase(name) + s.pattern_files.erase(name) > 0;
                    Json kept = Json::array();
                    for (const Json& e : s.inbox) {
                      if (e.value("name", "") != name) kept.push_back(e);
                    }
                    s.inbox = kept;
                    return had;
                  });
                  if (!found) return ReplyError(res, 404, lib::Sprintf("file %q not found", name));
                  ReplyAck(res);
                });

  daemon.Handle("GET", "/localapi/file/tasks",
                [d = &daemon](const httplib::Request&, httplib::Response& res) {
                  ReplyJSON(res, d->WithState([](DaemonState& s) {
                    return Json{{"tasks", s.tasks}, {"policy", s.policy}};
                  }));
                });

  daemon.Handle("PUT", "/localapi/file/tasks",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  const std::string name = req.get_param_value("name");
                  const std::string peer = req.get_param_value("peer");
                  if (name.empty() || peer.empty())
                    return ReplyError(res, 400, "name and peer are required");
                  const bool text = req.get_param_value("text") == "1";
                  std::optional<Json> task =
                      d->WithState([&](DaemonState& s) -> std::optional<Json> {
                        const Json* target = nullptr;
                        for (const Json& t : s.targets) {
                          if (t.value("name", "") == peer || t.value("address", "") == peer)
                            target = &t;
                        }
                        if (target == nullptr) return std::nullopt;
                        const int64_t size = static_cast<int64_t>(req.body.size());
                        const std::string now = Now();
                        Json route = {{"kind", "direct"}, {"label", "直连"}, {"at", now}};
                        Json t = {{"id", NewTaskID()},
                                  {"direction", "outgoing"},
                                  {"name", name},
                                  {"peerId", target->value("dnsName", "")},
                                  {"peerName", target->value("name", "")},
                                  {"address", target->value("address", "")},
                                  {"size", size},
                                  {"bytes", size},
                                  {"prepared", size},
                                  {"percent", 100},
                                  {"phase", "done"},
                                  {"label", "已完成"},
                                  {"message", "已发送"},
                                  {"speedBps", 0.0},
                                  {"averageBps", 0.0},
                                  {"etaSeconds", 0},
                                  {"elapsedSeconds", 0.0},
                                  {"route", route},
                                  {"routes", Json::array({route})},
                                  {"policy", s.policy},
                                  {"resumable", !text},
                                  {"text", text},
                                  {"created", now},
                                  {"updated", now},
                                  {"completed", now}};
                        s.tasks.push_back(t);
                        return t;
                      });
                  if (!task) return ReplyError(res, 404, lib::Sprintf("no such peer %q", peer));
                  ReplyJSON(res, *task);
                });

  daemon.Handle("POST", "/localapi/file/tasks/action",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  const std::string id = body.value("id", "");
                  const std::string action = body.value("action", "");
                  bool found = d->WithState([&](DaemonState& s) {
                    for (size_t i = 0; i < s.tasks.size(); i++) {
                      Json& t = s.tasks[i];
                      if (t.value("id", "") != id) continue;
                      if (action == "remove") {
                        s.tasks.erase(i);
                      } else if (action == "cancel") {
                        t["phase"] = "cancelled";
                      } else if (action == "pause") {
                        t["phase"] = "paused";
                      } else if (action == "resume" || action == "retry") {
                        t["phase"] = "running";
                      }
                      return true;
                    }
                    return false;
                  });
                  if (!found) return ReplyError(res, 404, lib::Sprintf("no such task %q", id));
                  ReplyAck(res);
                });

  daemon.Handle("POST", "/localapi/file/policy",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  d->WithState([&](DaemonState& s) { s.policy = body; });
                  ReplyAck(res);
                });
}

}  // namespace quelmo::testing
