/*
 * Implements the server Client on libcurl's multi interface, driven on the caller's thread. Do has
 * an Exchange configure the transfer in Start, runs it with Fill until body bytes wait or it ends,
 * and hands the Exchange to a Body. libcurl's header and write callbacks gather the status, fields
 * and body bytes into the Exchange; Body::Read calls Fill again and copies bytes out with Take,
 * which resumes a transfer the write callback paused at 1 MiB of backlog.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "lib/format.h"
#include "lib/http/curl_api.h"
#include "lib/http/default_client.h"
#include "lib/http/request_error.h"
#include "lib/strings.h"

namespace quelmo::lib::http {

namespace {

// How long one wait for the network may last before the context is checked
// again for a cancellation.
constexpr std::chrono::milliseconds kPollSlice{100};
// Body bytes held before the transfer is paused until the reader catches up.
constexpr size_t kMaxPending = 1 << 20;
// Ten redirects at most, as WinHTTP allows by default, so a server URL
// behaves alike on both platforms; a longer chain is a loop.
constexpr long kMaxRedirects = 10;

// The hosts the proxy settings skip: the environment's list plus loopback,
// which is never worth a detour through a proxy.
std::string NoProxyList() {
  std::string list = "localhost,127.0.0.0/8,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* v = std::getenv(name);
    // The lowercase name is read first and the first non-empty value wins; when both are unset or
    // empty only the loopback entries remain.
    if (v != nullptr && *v != '\0') return std::string(v) + "," + list;
  }
  return list;
}

// One request and its response, driven step by step so the body can be
// handed out as it arrives.
class Exchange {
 public:
  Exchange(const CurlApi& api, const ServerTimeouts& timeouts) : api_(api), timeouts_(timeouts) {}
  ~Exchange() {
    // The easy handle leaves the multi before either is cleaned up, and the header list is freed
    // last, once no handle refers to it.
    if (multi_ != nullptr && easy_ != nullptr) api_.multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) api_.easy_cleanup(easy_);
    if (multi_ != nullptr) api_.multi_cleanup(multi_);
    if (headers_ != nullptr) api_.slist_free_all(headers_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  Error Start(Request& request) {
    easy_ = api_.easy_init();
    multi_ = api_.multi_init();
    if (easy_ == nullptr || multi_ == nullptr) return Error::New("libcurl: out of memory");
    errbuf_[0] = '\0';
    noproxy_ = NoProxyList();
    upload_ = request.body;

    Error err;
    // set records the first failed option and skips the rest, so Start returns that one error.
    auto set = [&](CURLoption option, auto value) {
      if (err) return;
      if (CURLcode rc = api_.easy_setopt(easy_, option, value); rc != CURLE_OK) {
        err = Errorf("libcurl: %s", api_.easy_strerror(rc));
      }
    };
    set(CURLOPT_URL, request.target.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, errbuf_);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_NOPROXY, noproxy_.c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(timeouts_.connect).count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME,
        static_cast<long>(std::chrono::ceil<std::chrono::seconds>(timeouts_.idle).count()));
    // Called directly so that an older libcurl's refusal selects the bit-mask fallback instead of
    // failing the request; either way the request and its redirects are limited to http and https.
    if (!err && api_.easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) {
      // Before libcurl 7.85 only the bit mask existed.
      set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
      set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    } else {
      set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    set(CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Exchange::OnWrite);
    set(CURLOPT_WRITEDATA, this);

    // Any method other than HEAD, or GET without a body, uploads through OnRead; a GET with a body
    // goes out as a POST renamed by CUSTOMREQUEST.
    if (request.method == "HEAD") {
      set(CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && request.body == nullptr) {
      set(CURLOPT_HTTPGET, 1L);
    } else {
      set(CURLOPT_POST, 1L);
      set(CURLOPT_READFUNCTION, &Exchange::OnRead);
      set(CURLOPT_READDATA, this);
      curl_off_t size = request.body == nullptr ? 0 : request.content_length;
      set(CURLOPT_POSTFIELDSIZE_LARGE, size < 0 ? curl_off_t{-1} : size);
      if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // libcurl adds headers of its own that the caller did not ask for.
    for (const char* name : {"Content-Type", "Accept"}) {
      // A name with nothing after the colon removes libcurl's own header; this is done only when
      // the caller set none, so the caller's value still goes out.
      if (request.header.Get(name).empty()) AddHeader(std::string(name) + ":");
    }
    // Without this libcurl may send Expect: 100-continue and wait for an interim answer before
    // sending a body.
    AddHeader("Expect:");
    for (const auto& [name, value] : request.header.fields()) AddHeader(name + ": " + value);
    set(CURLOPT_HTTPHEADER, headers_);
    if (err) return err;

    if (CURLMcode mc = api_.multi_add_handle(multi_, easy_); mc != CURLM_OK) {
      return Errorf("libcurl: %s", api_.multi_strerror(mc));
    }
    return {};
  }

  // Runs the transfer until body bytes are waiting or it has ended.
  Error Fill(const Context& ctx) {
    // The context is checked before every step, so a cancellation takes effect within one poll
    // slice.
    while (!done_ && pending_.empty()) {
      if (Error e = ctx.Err()) return e;
      if (Error e = Step(ctx)) return e;
    }
    // Bytes that arrived before a failure are handed out first; the error comes on the call that
    // finds none left.
    if (done_ && result_ != CURLE_OK && pending_.empty()) return TransferError();
    return {};
  }

  // The request body is the caller's only while Do runs.
  void ForgetUpload() { upload_ = nullptr; }

  Response TakeResponse() {
    Response r;
    long code = 0;
    api_.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    r.status_code = static_cast<int>(code);
    // status_ comes from the last status line, since OnHeader resets it per response: "HTTP/1.1
    // 200 OK" gives "200 OK".
    r.status = status_.empty() ? std::to_string(code) : status_;
    r.header = std::move(header_);
    return r;
  }

  // Moves up to `size` waiting body bytes into buf.
  size_t Take(char* buf, size_t size) {
    size_t n = std::min(size, pending_.size());
    std::memcpy(buf, pending_.data(), n);
    pending_.erase(0, n);
    // A paused transfer resumes once the backlog drops below the cap; libcurl then offers again
    // the data it was refused.
    if (paused_ && pending_.size() < kMaxPending) {
      paused_ = false;
      api_.easy_pause(easy_, CURLPAUSE_CONT);
    }
    return n;
  }

  bool Finished() const { return done_ && pending_.empty(); }

 private:
  Error Step(const Context& ctx) {
    int running = 0;
    if (CURLMcode mc = api_.multi_perform(multi_, &running); mc != CURLM_OK) {
      return Errorf("libcurl: %s", api_.multi_strerror(mc));
    }
    int left = 0;
    while (CURLMsg* msg = api_.multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = msg->data.result;
      }
    }
    if (done_ || !pending_.empty()) return {};
    auto wait = std::chrono::milliseconds(kPollSlice);
    if (auto deadline = ctx.Deadline()) {
      // The wait never passes the deadline: 30 ms left gives a 30 ms poll, and a passed deadline
      // gives 0, so the next check of ctx reports it at once.
      auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      wait = std::clamp(left_ms, std::chrono::milliseconds(0), wait);
    }
    api_.multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    return {};
  }

  Error TransferError() const {
    // libcurl reports a failed upload read only as an abort, so the reader's own error comes
    // first.
    if (upload_err_) return upload_err_;
    std::string detail =
        errbuf_[0] != '\0' ? std::string(TrimSpace(errbuf_)) : api_.easy_strerror(result_);
    // No overall timeout is set, so this code comes from the connect timeout or from less than 1
    // byte a second over the idle time.
    if (result_ == CURLE_OPERATION_TIMEDOUT) return Errorf("the server did not answer: %s", detail);
    return Error::New(std::move(detail));
  }

  void AddHeader(const std::string& line) { headers_ = api_.slist_append(headers_, line.c_str()); }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    std::string_view line(data, size * count);
    // A redirect or 1xx answer has a status line too; resetting here keeps only the final
    // response's fields.
    if (line.starts_with("HTTP/")) {
      // A new response: an interim answer or a redirect came before.
      self->header_ = Header();
      size_t sp = line.find(' ');
      self->status_ =
          sp == std::string_view::npos ? "" : std::string(TrimSpace(line.substr(sp + 1)));
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      self->header_.Add(std::string(TrimSpace(line.substr(0, colon))),
                        std::string(TrimSpace(line.substr(colon + 1))));
    }
    return size * count;
  }

  static size_t OnWrite(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    // The refused chunk is not stored; the cap is checked before appending, so the backlog can
    // pass it by up to one chunk.
    if (self->pending_.size() >= kMaxPending) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->pending_.append(data, size * count);
    return size * count;
  }

  static size_t OnRead(char* buf, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    // After Do returns the reader may be gone, so a later upload read aborts the transfer.
    if (self->upload_ == nullptr) return CURL_READFUNC_ABORT;
    for (;;) {
      ReadResult r = self->upload_->Read(buf, size * count);
      if (r.err) {
        self->upload_err_ = r.err;
        return CURL_READFUNC_ABORT;
      }
      // Returning 0 would tell libcurl the upload ended, so a read that gave nothing without eof
      // is tried again.
      if (r.n > 0 || r.eof) return r.n;
    }
  }

  const CurlApi& api_;
  const ServerTimeouts timeouts_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE];
  std::string noproxy_;
  Reader* upload_ = nullptr;
  Error upload_err_;
  std::string status_;
  Header header_;
  std::string pending_;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
};

// Owns the Exchange after Do: each Read drives more of the transfer, and Close destroys it, which
// removes and cleans up the handles even mid-transfer.
class Body : public ReadCloser {
 public:
  Body(std::unique_ptr<Exchange> exchange, Context ctx)
      : exchange_(std::move(exchange)), ctx_(std::move(ctx)) {}

  ReadResult Read(char* buf, size_t size) override {
    if (!exchange_) return {0, false, Error::New("http: read on closed response body")};
    // The copied context keeps bounding every read of the body, as it bounded Do.
    if (Error e = exchange_->Fill(ctx_)) return {0, false, e};
    if (exchange_->Finished()) return {0, true, {}};
    return {exchange_->Take(buf, size), false, {}};
  }

  void Close() override { exchange_.reset(); }

 private:
  std::unique_ptr<Exchange> exchange_;
  Context ctx_;
};

class CurlClient : public Client {
 public:
  explicit CurlClient(ServerTimeouts timeouts) : timeouts_(timeouts) {}

  Result<Response> Do(const Context& ctx, Request& request) override {
    auto fail = [&](const Error& cause) {
      return Result<Response>{{}, RequestError(request.method, request.target, cause)};
    };
    if (Error e = ctx.Err()) return fail(e);
    auto [api, load_err] = LoadCurl();
    if (load_err) return fail(load_err);
    auto exchange = std::make_unique<Exchange>(*api, timeouts_);
    if (Error e = exchange->Start(request)) return fail(e);
    Error err = exchange->Fill(ctx);
    // Dropped before Do returns, on success or failure, since the caller may free the reader
    // afterwards.
    exchange->ForgetUpload();
    if (err) return fail(err);
    Response response = exchange->TakeResponse();
    // The Body takes over the exchange and a copy of ctx; the transfer stays open until the body
    // is closed or destroyed.
    response.body = std::make_unique<Body>(std::move(exchange), ctx);
    return {std::move(response), {}};
  }

 private:
  const ServerTimeouts timeouts_;
};

}  // namespace

std::shared_ptr<Client> DefaultClient() {
  static const std::shared_ptr<Client> client = NewServerClient({});
  return client;
}

std::shared_ptr<Client> NewServerClient(ServerTimeouts timeouts) {
  return std::make_shared<CurlClient>(timeouts);
}

}  // namespace quelmo::lib::http
