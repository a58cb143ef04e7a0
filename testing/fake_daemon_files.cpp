// The stand-in daemon's file endpoints: targets, the inbox and its files, and
// the transfer queue. Uploads are streamed to disk or counted, never held.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "lib/format.h"
#include "lib/sys/file.h"
#include "testing/fake_daemon.h"

namespace quelmo::testing {

namespace {

constexpr size_t kChunk = 64 * 1024;
// How much of an upload the request log keeps.
constexpr size_t kLoggedBody = 4 << 20;

void Reply(httplib::Response& res, const Json& value, int status = 200) {
  res.status = status;
  res.set_content(value.dump(), "application/json");
}

void ReplyError(httplib::Response& res, int status, const std::string& message) {
  Reply(res, {{"Error", message}}, status);
}

// A received name may not leave the upload directory.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

void FakeDaemon::AddFileRoutes() {
  Handle("GET", "/localapi/file/targets", [this](const httplib::Request&, httplib::Response& res) {
    Reply(res, WithState([](DaemonState& s) { return s.targets; }));
  });
  Handle("GET", "/localapi/file/inbox", [this](const httplib::Request&, httplib::Response& res) {
    Reply(res, WithState([](DaemonState& s) { return s.inbox; }));
  });

  Handle("GET", "/localapi/file/get", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.get_param_value("name");
    std::optional<std::string> bytes;
    int64_t pattern = -1;
    WithState([&](DaemonState& s) {
      if (auto it = s.files.find(name); it != s.files.end()) bytes = it->second;
      if (auto it = s.pattern_files.find(name); it != s.pattern_files.end()) pattern = it->second;
    });
    if (bytes) {
      res.set_content(*bytes, "application/octet-stream");
    } else if (pattern >= 0) {
      res.set_content_provider(static_cast<size_t>(pattern), "application/octet-stream",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                 std::string chunk(std::min(length, kChunk), '\0');
                                 FillPattern(static_cast<int64_t>(offset), chunk.data(),
                                             chunk.size());
                                 sink.write(chunk.data(), chunk.size());
                                 return true;
                               });
    } else {
      ReplyError(res, 404, lib::Sprintf("file %q not found", name));
    }
  });

  Handle("DELETE", "/localapi/file/get",
         [this](const httplib::Request& req, httplib::Response& res) {
           const std::string name = req.get_param_value("name");
           bool found = WithState([&](DaemonState& s) {
             bool had = s.files.erase(name) + s.pattern_files.erase(name) > 0;
             Json kept = Json::array();
             for (const Json& e : s.inbox) {
               if (e.value("name", "") != name) kept.push_back(e);
             }
             s.inbox = kept;
             return had;
           });
           if (!found) return ReplyError(res, 404, lib::Sprintf("file %q not found", name));
           Reply(res, Json::object());
         });

  Handle("GET", "/localapi/file/tasks", [this](const httplib::Request&, httplib::Response& res) {
    Reply(res, {{"tasks", transfers_.Tasks()}, {"policy", transfers_.Policy()}});
  });

  Handle("POST", "/localapi/file/tasks/action",
         [this](const httplib::Request& req, httplib::Response& res) {
           Json body = Json::parse(req.body, nullptr, false);
           if (!body.is_object()) return ReplyError(res, 400, "invalid JSON body");
           std::optional<std::string> refusal =
               transfers_.Act(body.value("id", ""), body.value("action", ""));
           if (refusal) return ReplyError(res, 409, *refusal);
           Reply(res, Json::object());
         });

  Handle("POST", "/localapi/file/policy",
         [this](const httplib::Request& req, httplib::Response& res) {
           Json body = Json::parse(req.body, nullptr, false);
           if (!body.is_object()) return ReplyError(res, 400, "invalid JSON body");
           transfers_.SetPolicy(body);
           Reply(res, Json::object());
         });
}

void FakeDaemon::RouteUploads(httplib::Server& server) {
  server.Put("/localapi/file/tasks", [this](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& content) {
    std::optional<Fault> fault;
    std::string dir;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (auto it = faults_.find(req.path); it != faults_.end()) fault = it->second;
      dir = state_.upload_dir;
    }
    const std::string name = req.get_param_value("name");
    const std::string peer = req.get_param_value("peer");
    // A chunked upload declares no length.
    const int64_t declared =
        req.has_header("Content-Length") ? std::stoll(req.get_header_value("Content-Length")) : -1;

    // Into the upload directory when there is one, else only counted.
    std::ofstream file;
    std::string path;
    if (!dir.empty() && PlainName(name)) {
      path = lib::sys::JoinPath(dir, name);
      file.open(path, std::ios::binary | std::ios::trunc);
    }
    int64_t received = 0;
    std::string logged;  // the start of the body, for tests to inspect
    bool complete = content([&](const char* data, size_t n) {
      logged.append(data, std::min(n, kLoggedBody - std::min(kLoggedBody, logged.size())));
      if (fault && fault->kind == Fault::Kind::kResetMidUpload &&
          received + int64_t(n) > fault->size) {
        return false;  // drops the connection mid-body
      }
      if (fault && fault->kind == Fault::Kind::kSlowUpload) {
        std::this_thread::sleep_for(fault->delay);
      }
      if (file.is_open()) file.write(data, static_cast<std::streamsize>(n));
      received += static_cast<int64_t>(n);
      return true;
    });
    if (file.is_open()) file.close();
    httplib::Request seen = req;
    seen.body = std::move(logged);
    log_.Add(seen);
    auto discard = [&] {
      if (!path.empty()) std::remove(path.c_str());
    };
    if (!complete || (declared >= 0 && received != declared)) {
      discard();
      return ReplyError(res, 400,
                        lib::Sprintf("body of %d bytes, Content-Length %d", received, declared));
    }
    if (fault &&
        (fault->kind == Fault::Kind::kAckError || fault->kind == Fault::Kind::kPlainError ||
         fault->kind == Fault::Kind::kEmptyError)) {
      discard();
      if (Misbehave(*fault, res)) return;
    }
    if (name.empty() || peer.empty()) {
      discard();
      return ReplyError(res, 400, "name and peer are required");
    }
    std::optional<Json> target = WithState([&](DaemonState& s) -> std::optional<Json> {
      for (const Json& t : s.targets) {
        if (t.value("name", "") == peer || t.value("address", "") == peer) return t;
      }
      return std::nullopt;
    });
    if (!target) {
      discard();
      return ReplyError(res, 404, lib::Sprintf("no such peer %q", peer));
    }
    Reply(res, transfers_.Add(name, *target, received, req.get_param_value("text") == "1"));
  });
}

}  // namespace quelmo::testing
