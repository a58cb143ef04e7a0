/*
 * Sends requests to the node daemon's local API and turns its answers into records and errors.
 * Each request passes NewRequest, which refuses an address that would change what the request URL
 * means. Send then runs the request and rewords a failure to get any answer, and TakeAnswer
 * decodes a 200 body into the caller's holder or takes an error text from the start of any other
 * body. Do and DoRaw chain these steps, and the remaining methods are built on Do or on the same
 * steps.
 */
#include "ipn/ipnserver/client.h"

#include <algorithm>
#include <optional>

#include "lib/format.h"
#include "lib/http/transport.h"
#include "lib/strings.h"
#include "lib/sys/address.h"
#include "lib/url.h"
#include "types/ipn/ack.h"

namespace quelmo::ipnserver {
namespace {

// JSON answers are capped; anything beyond is cut off unread.
constexpr int64_t kMaxBody = 32 << 20;
// Enough of a refusal's body to explain it; the rest is not read.
constexpr int64_t kMaxErrorBody = 64 << 10;

// The start of a refusal's body, enough to explain it.
lib::Result<std::string> ReadRefusal(lib::http::Response& res) {
  // Reads at most kMaxErrorBody (64 KiB) and closes the body whether or not the read failed, so
  // the caller gets the text or the read error and has nothing left to close.
  lib::Result<std::string> text = lib::ReadAll(*res.body, kMaxErrorBody);
  res.body->Close();
  return text;
}

// A writer that accepts every byte and drops it, used to drain a 200 answer that nobody decodes.
class Discard : public lib::Writer {
 public:
  lib::Error Write(std::string_view) override { return {}; }
};

}  // namespace

// Built on the first call and the same object on every later one, so every error that wraps it
// wraps one shared value.
const lib::Error& ErrNotRunning() {
  static const lib::Error e = lib::Error::New("quelmod is not running");
  return e;
}

// Sorts by key only, and stably, so duplicate keys keep their given order:
// {{"b","2"},{"a","1"},{"b","0"}} encodes as a=1&b=2&b=0. An empty query gives an empty string.
std::string EncodeQuery(Query query) {
  std::stable_sort(query.begin(), query.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [key, value] : query) {
    if (!out.empty()) out += '&';
    out += lib::QueryEscape(key);
    out += '=';
    out += lib::QueryEscape(value);
  }
  return out;
}

// Uses the first of three sources that has text, each passed through ForeignMessage: the Error of
// a body that decodes as an Ack; otherwise the trimmed body, so {"Error":""} is shown as that JSON
// text itself; otherwise the status, as in "500 Internal Server Error".
std::string errorFromBody(std::string_view body, std::string_view status) {
  ipn::Ack ack;
  if (lib::json::Unmarshal(body, ack).ok() && !ack.Error.empty()) {
    return lib::ForeignMessage(ack.Error);
  }
  std::string_view trimmed = lib::TrimSpace(body);
  if (!trimmed.empty()) return lib::ForeignMessage(trimmed);
  return lib::ForeignMessage(status);
}

lib::Result<Client> NewClient(std::string_view address) {
  if (lib::TrimSpace(address).empty()) return {{}, lib::Error::New("ipnserver: no socket path")};
  Client c;
  c.socketPath_ = std::string(address);
  c.baseURL_ = "http://" + c.socketPath_;
  c.http_ = std::make_shared<lib::http::Transport>(c.socketPath_);
  return {std::move(c), {}};
}

lib::Result<lib::http::Request> Client::NewRequest(std::string_view method,
                                                   std::string_view path) const {
  // Checked before anything is sent: a port out of range must not reach another one.
  if (lib::Error e = lib::sys::SplitHostPort(socketPath_).err) return {{}, e};
  // An address that would change what the request URL means is refused: one
  // the URL parser rejects, or one it reads as more than a host and port.
  const std::string url = baseURL_ + std::string(path);
  auto [parsed, err] = lib::ParseURL(url);
  if (err) return {{}, err};
  // The host must equal the address exactly and no user part may appear. Otherwise the error names
  // the first of / ? # @ in the address, or the address's first character when none of them is
  // there.
  if (parsed.Host != socketPath_ || !parsed.User.empty()) {
    const size_t bad = socketPath_.find_first_of("/?#@");
    return {{},
            lib::Errorf("parse %q: invalid character %q in host name", url,
                        socketPath_.substr(bad == std::string::npos ? 0 : bad, 1))};
  }
  lib::http::Request req;
  req.method = std::string(method);
  req.target = std::string(path);
  return {std::move(req), {}};
}

lib::Result<lib::http::Response> Client::Send(const lib::Context& ctx, lib::http::Request& req,
                                              NoAnswer no_answer) const {
  // A response with any status counts as an answer and is returned untouched; only a failure to
  // get one is reworded.
  lib::Result<lib::http::Response> res = http_->Do(ctx, req);
  if (!res.err) return res;
  // Only Do asks for the busy wording. DoRaw and OpenReceived report an ended context as a daemon
  // that is not running.
  if (no_answer == NoAnswer::kBusyWhenContextEnded &&
      (res.err.Is(lib::ErrDeadlineExceeded()) || res.err.Is(lib::ErrCanceled()))) {
    res.err = lib::Errorf(
        "quelmod did not answer %s within the deadline (socket %s); it is running but busy or "
        "wedged: %w",
        req.target, socketPath_, res.err);
  } else {
    res.err = lib::Errorf("%w (socket %s); start it with `quelmod`: %v", ErrNotRunning(),
                          socketPath_, res.err);
  }
  return res;
}

namespace {

// Callers check read before refusal and decode, so a failure of the stream hides any decode error
// that it caused.
struct Answer {
  lib::Error read;                     // the answer could not be read
  std::optional<std::string> refusal;  // the error text of an answer other than 200
  lib::Error decode;                   // a 200 answer did not decode
};

// A 200 answer is decoded into `holder` as it arrives (or read and dropped
// when nobody wants it); of any other, the start is read for its error text.
Answer TakeAnswer(lib::http::Response& res, const JSONHolder& holder) {
  Answer answer;
  if (res.status_code != 200) {
    lib::Result<std::string> text = ReadRefusal(res);
    answer.read = text.err;
    if (!text.err) answer.refusal = errorFromBody(text.value, res.status);
    return answer;
  }
  if (!holder) {
    lib::LimitReader body(*res.body, kMaxBody);
    Discard sink;
    answer.read = lib::Copy(sink, body).err;
    res.body->Close();
    return answer;
  }
  lib::LimitReader body(*res.body, kMaxBody);
  // Decoding reads straight from the capped stream; a failure of the stream itself lands in
  // answer.read, and a JSON failure lands in answer.decode.
  answer.decode = holder.Decode(body, answer.read);
  res.body->Close();
  return answer;
}

}  // namespace

lib::Error Client::Do(const lib::Context& ctx, std::string_view method, std::string_view path,
                      const JSONRequest& value, const JSONHolder& holder) const {
  lib::Result<lib::http::Request> req = NewRequest(method, path);
  if (req.err) return req.err;
  std::optional<lib::StringReader> body;
  if (value.text()) {
    body.emplace(*value.text());
    req.value.body = &*body;
    req.value.content_length = static_cast<int64_t>(value.text()->size());
    // The hook captures the local reader by reference, so the request must not outlive this call;
    // the hook restarts the reader and reports success.
    req.value.rewind_body = [&body] {
      body->Rewind();
      return true;
    };
    req.value.header.Set("Content-Type", "application/json");
  }
  lib::Result<lib::http::Response> res = Send(ctx, req.value, NoAnswer::kBusyWhenContextEnded);
  if (res.err) return res.err;
  Answer answer = TakeAnswer(res.value, holder);
  if (answer.read) return lib::Errorf("quelmod: reading %s response: %w", path, answer.read);
  if (answer.refusal) return lib::Errorf("quelmod: %s: %s", path, *answer.refusal);
  if (answer.decode) return lib::Errorf("quelmod: decoding %s response: %w", path, answer.decode);
  return {};
}

namespace {

// Keeps the first error of reading a request body: a failure on our side,
// which the daemon had no part in.
class BodyReader : public lib::Reader {
 public:
  // Wraps the caller's reader so that a send failure caused by our own body can be told apart from
  // an unreachable daemon.
  explicit BodyReader(lib::Reader& r) : r_(r) {}
  lib::ReadResult Read(char* buf, size_t size) override {
    lib::ReadResult res = r_.Read(buf, size);
    if (res.err && !err_) err_ = res.err;
    return res;
  }
  const lib::Error& err() const { return err_; }

 private:
  lib::Reader& r_;
  lib::Error err_;
};

}  // namespace

lib::Error Client::DoRaw(const lib::Context& ctx, std::string_view method, std::string_view path,
                         lib::Reader* body, int64_t length, const JSONHolder& holder) const {
  lib::Result<lib::http::Request> req = NewRequest(method, path);
  if (req.err) return req.err;
  std::optional<BodyReader> watched;
  if (body != nullptr) req.value.body = &watched.emplace(*body);
  req.value.content_length = body != nullptr ? length : 0;
  lib::Result<lib::http::Response> res = Send(ctx, req.value, NoAnswer::kNotRunning);
  // When the body's reader failed, its error is returned instead of the reworded send error, so a
  // local failure is not reported as the daemon not running.
  if (res.err) return watched && watched->err() ? watched->err() : res.err;
  Answer answer = TakeAnswer(res.value, holder);
  if (answer.read) return answer.read;
  if (answer.refusal) return lib::Errorf("quelmod: %s", *answer.refusal);
  return answer.decode;
}

lib::Error Client::Ack(const lib::Context& ctx, std::string_view path,
                       const JSONRequest& value) const {
  ipn::Ack ack;
  // Fails first on anything Do rejects, then on a 200 acknowledgement whose Error is set.
  if (lib::Error e = Do(ctx, "POST", path, value, &ack)) return e;
  if (!ack.Error.empty()) return lib::Error::New(lib::ForeignMessage(ack.Error));
  return {};
}

lib::Result<std::string> Client::Version(const lib::Context& ctx) const {
  VersionInfo v;
  lib::Error e = Do(ctx, "GET", "/localapi/version", nullptr, &v);
  return {std::move(v.Version), e};
}

lib::Result<Info> Client::Info(const lib::Context& ctx) const {
  ipnserver::Info info;
  lib::Error e = Do(ctx, "GET", "/localapi/info", nullptr, &info);
  return {std::move(info), e};
}

lib::Result<std::unique_ptr<lib::ReadCloser>> Client::OpenReceived(const lib::Context& ctx,
                                                                   std::string_view name) const {
  const std::string path = "/localapi/file/get?" + EncodeQuery({{"name", std::string(name)}});
  lib::Result<lib::http::Request> req = NewRequest("GET", path);
  if (req.err) return {nullptr, req.err};
  lib::Result<lib::http::Response> res = Send(ctx, req.value, NoAnswer::kNotRunning);
  if (res.err) return {nullptr, res.err};
  // On 200 the open body is handed to the caller unclosed; on any other status ReadRefusal reads
  // the body and closes it.
  if (res.value.status_code == 200) return {std::move(res.value.body), {}};
  lib::Result<std::string> text = ReadRefusal(res.value);
  return {nullptr, lib::Errorf("quelmod: %s", errorFromBody(text.value, res.value.status))};
}

lib::Error Client::RemoveReceived(const lib::Context& ctx, std::string_view name) const {
  // No holder is given, so TakeAnswer drains a 200 body and drops it.
  return Do(ctx, "DELETE", "/localapi/file/get?" + EncodeQuery({{"name", std::string(name)}}),
            nullptr, nullptr);
}

}  // namespace quelmo::ipnserver
