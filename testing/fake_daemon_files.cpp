// The stand-in daemon's file endpoints: targets, the inbox and its files, and
// the transfer queue. Uploads are streamed to disk or counted, never held.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "lib/format.h"
#include "lib/sys/path.h"
#include "testing/fake_daemon.h"
#include "testing/fake_daemon_routes.h"

namespace quelmo::testing {

// period holds one 251-byte cycle plus kChunk more bytes, so one memcpy starting at any phase from
// 0 to 250 can copy up to kChunk bytes; longer requests loop. For offset 500 the phase is 500 %
// 251 = 249, so the bytes read 249, 250, 0, 1.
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

// How much of an upload the request log keeps.
constexpr size_t kLoggedBody = 4 << 20;

// A received name may not leave the upload directory.
bool PlainName(const std::string& name) {
  // Rejecting empty names, "." and "..", and any slash or backslash keeps JoinPath inside
  // upload_dir.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

// The body is read piece by piece through content, so neither the file nor the log holds the whole
// upload. A reset fault acts during reading, a slow upload sleeps per piece, and error faults
// apply only after the whole body has been read.
void AcceptUpload(FakeDaemon& d, const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& content) {
  const std::optional<Fault> fault = d.FaultOn(req.path);
  const std::string dir = d.WithState([](DaemonState& s) { return s.upload_dir; });
  const std::string name = req.get_param_value("name");
  const std::string peer = req.get_param_value("peer");
  // A chunked upload declares no length.
  const int64_t declared =
      req.has_header("Content-Length") ? std::stoll(req.get_header_value("Content-Length")) : -1;

  // Into the upload directory when there is one, else only counted.
  std::ofstream file;
  std::string path;
  // With no upload_dir, or a name PlainName rejects, nothing is opened and the bytes are only
  // counted; path stays empty, so discard has nothing to remove.
  if (!dir.empty() && PlainName(name)) {
    path = lib::sys::JoinPath(dir, name);
    file.open(path, std::ios::binary | std::ios::trunc);
  }
  int64_t received = 0;
  std::string logged;  // the start of the body, for tests to inspect
  bool reset = false;
  bool complete = content([&](const char* data, size_t n) {
    // At most kLoggedBody bytes (4 << 20 = 4194304) are kept; the inner min makes the remaining
    // room zero instead of wrapping around once logged is full.
    logged.append(data, std::min(n, kLoggedBody - std::min(kLoggedBody, logged.size())));
    // The piece that would carry the total past fault->size is refused before it is written: with
    // size 100 and 64-byte pieces, the first 64 are accepted and the second piece (64 + 64 = 128)
    // triggers the reset.
    if (fault && fault->kind == Fault::Kind::kResetMidUpload &&
        received + int64_t(n) > fault->size) {
      reset = true;
      return false;
    }
    if (fault && fault->kind == Fault::Kind::kSlowUpload) {
      std::this_thread::sleep_for(fault->delay);
    }
    if (file.is_open()) file.write(data, static_cast<std::streamsize>(n));
    received += static_cast<int64_t>(n);
    return true;
  });
  if (file.is_open()) file.close();
  // This route bypasses Dispatch, so it logs the request itself once the body is read, with the
  // body replaced by its logged start.
  httplib::Request seen = req;
  seen.body = std::move(logged);
  d.log().Add(seen);
  auto discard = [&] {
    if (!path.empty()) std::remove(path.c_str());
  };
  if (reset) {
    discard();
    // Closed with the rest of the body unread, which resets the connection
    // under the sender.
    return res.set_content_provider(1, "text/plain",
                                    [](size_t, size_t, httplib::DataSink&) { return false; });
  }
  // A reader that stopped early, or a byte count that differs from Content-Length, gets a 400 and
  // the partial file is removed; a chunked upload (declared -1) skips the length check.
  if (!complete || (declared >= 0 && received != declared)) {
    discard();
    return ReplyError(res, 400,
                      lib::Sprintf("body of %d bytes, Content-Length %d", received, declared));
  }
  // Only the three error kinds are applied here, after the body has been drained; for these kinds
  // Misbehave always answers and returns true.
  if (fault && (fault->kind == Fault::Kind::kAckError || fault->kind == Fault::Kind::kPlainError ||
                fault->kind == Fault::Kind::kEmptyError)) {
    discard();
    if (d.Misbehave(*fault, res)) return;
  }
  if (name.empty() || peer.empty()) {
    discard();
    return ReplyError(res, 400, "name and peer are required");
  }
  // The peer may be given by a target's "name" or its "address"; the first match in targets wins
  // and is copied out from under the lock.
  std::optional<Json> target = d.WithState([&](DaemonState& s) -> std::optional<Json> {
    for (const Json& t : s.targets) {
      if (t.value("name", "") == peer || t.value("address", "") == peer) return t;
    }
    return std::nullopt;
  });
  if (!target) {
    discard();
    return ReplyError(res, 404, lib::Sprintf("no such peer %q", peer));
  }
  // The queue gets the byte count actually received, plus true when the query has text=1; its
  // result is sent as the reply.
  ReplyJSON(res, d.transfers().Add(name, *target, received, req.get_param_value("text") == "1"));
}

// GET /localapi/file/get: the item's bytes, shaped by the path's fault.
void ServeReceived(FakeDaemon& d, const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.get_param_value("name");
  std::optional<std::string> bytes;
  int64_t pattern = -1;
  // When a name is in both files and pattern_files, the stored bytes win below.
  d.WithState([&](DaemonState& s) {
    if (auto it = s.files.find(name); it != s.files.end()) bytes = it->second;
    if (auto it = s.pattern_files.find(name); it != s.pattern_files.end()) pattern = it->second;
  });
  if (!bytes && pattern < 0) {
    return ReplyError(res, 404, lib::Sprintf("file %q not found", name));
  }
  const std::optional<Fault> fault = d.FaultOn(req.path);
  const lib::Duration delay =
      fault && fault->kind == Fault::Kind::kSlowDownload ? fault->delay : lib::Duration{};
  // An unfaulted stored file is sent whole in one response. A generated file, or any file on a
  // faulted path, goes through a content provider instead.
  if (bytes && !fault) {
    return res.set_content(*bytes, "application/octet-stream");
  }
  const size_t size = bytes ? bytes->size() : static_cast<size_t>(pattern);
  // Each piece first sleeps delay, which is zero unless the path has a SlowDownload fault. It then
  // produces at most kChunk bytes, copied from the stored bytes or generated by FillPattern at
  // that offset. bytes is captured by value, so the provider does not depend on this call's
  // locals.
  auto piece = [bytes, delay](size_t offset, size_t length) {
    std::this_thread::sleep_for(delay);
    std::string chunk(std::min(length, kChunk), '\0');
    if (bytes) {
      chunk = bytes->substr(offset, chunk.size());
    } else {
      FillPattern(static_cast<int64_t>(offset), chunk.data(), chunk.size());
    }
    return chunk;
  };
  if (fault && fault->kind == Fault::Kind::kUnsizedFile) {
    // No Content-Length: the end of the connection ends the body. A provider
    // that gives up closes the connection at once.
    return res.set_content_provider("application/octet-stream",
                                    [piece, size](size_t offset, httplib::DataSink& sink) {
                                      // Returning false once offset reaches size ends the stream;
                                      // with no length announced, the client learns of the end
                                      // only when the connection closes.
                                      if (offset >= size) return false;
                                      const std::string chunk = piece(offset, size - offset);
                                      sink.write(chunk.data(), chunk.size());
                                      return true;
                                    });
  }
  // With the size announced, httplib stops calling once size bytes have been sent, so this
  // provider never returns false.
  res.set_content_provider(size, "application/octet-stream",
                           [piece](size_t offset, size_t length, httplib::DataSink& sink) {
                             const std::string chunk = piece(offset, length);
                             sink.write(chunk.data(), chunk.size());
                             return true;
                           });
}

}  // namespace

void AddFileRoutes(FakeDaemon& daemon) {
  daemon.Handle("GET", "/localapi/file/targets", ReadMember(daemon, &DaemonState::targets));
  daemon.Handle("GET", "/localapi/file/inbox", ReadMember(daemon, &DaemonState::inbox));

  daemon.Handle("GET", "/localapi/file/get",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  ServeReceived(*d, req, res);
                });

  daemon.Handle("DELETE", "/localapi/file/get",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  const std::string name = req.get_param_value("name");
                  // The name is erased from both maps and every inbox entry with that name is
                  // dropped. The 404 depends only on whether either map had it, and the inbox is
                  // pruned even then.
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

  daemon.Handle(
      "GET", "/localapi/file/tasks",
      [d = &daemon](const httplib::Request&, httplib::Response& res) {
        ReplyJSON(res, {{"tasks", d->transfers().Tasks()}, {"policy", d->transfers().Policy()}});
      });

  daemon.HandleUpload("/localapi/file/tasks",
                      [d = &daemon](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& content) {
                        AcceptUpload(*d, req, res, content);
                      });

  daemon.Handle("POST", "/localapi/file/tasks/action",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  // An action the transfer queue refuses is answered with its refusal text and
                  // 409; otherwise an empty JSON object acknowledges it.
                  std::optional<std::string> refusal =
                      d->transfers().Act(body.value("id", ""), body.value("action", ""));
                  if (refusal) return ReplyError(res, 409, *refusal);
                  ReplyAck(res);
                });

  daemon.Handle("POST", "/localapi/file/policy",
                [d = &daemon](const httplib::Request& req, httplib::Response& res) {
                  Json body;
                  if (!ParseBody(req, res, body)) return;
                  d->transfers().SetPolicy(body);
                  ReplyAck(res);
                });
}

}  // namespace quelmo::testing
