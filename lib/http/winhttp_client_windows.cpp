#include <windows.h>
// windows.h first: winhttp.h relies on its types.
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/format.h"
#include "lib/http/default_client.h"
#include "lib/http/request_error.h"
#include "lib/strings.h"
#include "lib/sys/utf16_windows.h"
#include "lib/sys/winerror.h"

namespace quelmo::lib::http {

namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HINTERNET h) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
  }
  Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  HINTERNET get() const { return h_; }

 private:
  HINTERNET h_ = nullptr;
};

// A WinHTTP failure. Once the context has ended, whatever failed did so
// because of it, so the context's error is reported.
Error FailureOf(DWORD code, const Context& ctx) {
  if (Error e = ctx.Err()) return e;
  if (code == ERROR_WINHTTP_TIMEOUT) return Error::New("the server did not answer in time");
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"winhttp.dll"), code, 0,
                             reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = n > 0 ? std::string(TrimSpace(sys::Narrow(std::wstring_view(buf, n)))) : "";
    LocalFree(buf);
    if (!text.empty()) return Error::New(text);
    return Errorf("WinHTTP error %d", static_cast<uint64_t>(code));
  }
  return Error::New(sys::SystemMessage(code));
}

Error LastError(const Context& ctx) {
  DWORD code = GetLastError();
  return FailureOf(code, ctx);
}

HINTERNET Session() {
  static const Handle session = [] {
    // Automatic proxy (system settings and discovery) where the system has it.
    // Asynchronous, so that every wait is ours to end (see Exchange).
    HINTERNET h = WinHttpOpen(L"quelmo", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (h == nullptr) {
      h = WinHttpOpen(L"quelmo", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                      WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    }
    if (h != nullptr) {
      DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
      WinHttpSetOption(h, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof(decompress));
    }
    return Handle(h);
  }();
  return session.get();
}

// One request's operations, each started asynchronously and waited for here
// until it completes, the context ends or `limit` passes. WinHTTP's own time
// limits do not bound every wait (not a name lookup on Windows; under wine
// not even a silent server), and closing the handle does not end a blocked
// synchronous call everywhere, so the waits are ours. When one is given up,
// the waiting thread closes the handle and leaves the operation behind: it
// may still complete, into the buffer owned here, which lives until WinHTTP's
// last notice for the handle.
class Exchange : public std::enable_shared_from_this<Exchange> {
 public:
  // Takes the request handle, which is closed through Close from then on.
  static Result<std::shared_ptr<Exchange>> Watch(HINTERNET request) {
    auto x = std::make_shared<Exchange>(request);
    Exchange* raw = x.get();
    if (!WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &raw, sizeof(raw)) ||
        WinHttpSetStatusCallback(
            request, &Exchange::OnStatus,
            WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
            0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      DWORD code = GetLastError();
      WinHttpCloseHandle(std::exchange(x->handle_, nullptr));
      return {nullptr, FailureOf(code, Context::Background())};
    }
    x->self_ = x;
    return {std::move(x), {}};
  }

  explicit Exchange(HINTERNET request) : handle_(request), buf_(64 << 10) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // The handle for the calls that do not wait (options, headers already
  // received); null once closed, which makes such a call fail.
  HINTERNET handle() const {
    std::lock_guard<std::mutex> lock(mu_);
    return handle_;
  }

  // Starts an operation with `start` (given the handle) and waits for it.
  // The count of bytes it moved, or why it did not complete.
  Result<DWORD> Await(const Context& ctx, Duration limit,
                      const std::function<BOOL(HINTERNET)>& start) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      pending_ = {};
    }
    if (!start(handle())) return {0, LastError(ctx)};
    // The callback may run after this wait on the cancelling thread: it holds
    // the exchange, not a reference to this frame.
    Context::Subscription canceled = ctx.OnCancel([self = shared_from_this()] {
      std::lock_guard<std::mutex> lock(self->mu_);
      self->canceled_ = true;
      self->cv_.notify_all();
    });
    Clock::time_point until = AddSaturating(Clock::now(), limit);
    if (auto deadline = ctx.Deadline()) until = std::min(until, *deadline);
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (pending_.done) {
        if (pending_.error != 0) return {0, FailureOf(pending_.error, ctx)};
        return {pending_.bytes, {}};
      }
      const Clock::time_point now = Clock::now();
      if (canceled_ || now >= until) break;
      // In steps, so that a distant end cannot overflow the clock arithmetic.
      cv_.wait_for(lock, std::min<Clock::duration>(until - now, std::chrono::hours(1)));
    }
    lock.unlock();
    Close();
    if (Error e = ctx.Err()) return {0, e};
    return {0, Error::New("the server did not answer in time")};
  }

  // Bytes an operation reads into or writes from; they must outlive a wait
  // that was given up.
  std::vector<char>& buffer() { return buf_; }

  // Closes the handle once; WinHTTP then ends any operation in flight.
  void Close() {
    HINTERNET h = nullptr;
    {
      std::lock_guard<std::mutex> lock(mu_);
      h = std::exchange(handle_, nullptr);
    }
    if (h != nullptr) WinHttpCloseHandle(h);
  }

 private:
  struct Completion {
    bool done = false;
    DWORD error = 0;
    DWORD bytes = 0;
  };

  static void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, void* info,
                                DWORD length) {
    auto* self = reinterpret_cast<Exchange*>(context);
    if (self == nullptr) return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
      // The last notice: the exchange may go once the lock is released.
      std::shared_ptr<Exchange> last;
      std::lock_guard<std::mutex> lock(self->mu_);
      last.swap(self->self_);
      return;
    }
    Completion c{.done = true};
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        c.bytes = length;
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
        c.bytes = *static_cast<DWORD*>(info);
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        c.error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
        break;
      default:
        return;
    }
    std::lock_guard<std::mutex> lock(self->mu_);
    self->pending_ = c;
    self->cv_.notify_all();
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  HINTERNET handle_;                // guarded by mu_
  Completion pending_;              // guarded by mu_
  bool canceled_ = false;           // guarded by mu_
  std::shared_ptr<Exchange> self_;  // kept for WinHTTP's notices until the last
  std::vector<char> buf_;
};

bool IsLoopback(std::wstring_view host) {
  return host == L"localhost" || host.starts_with(L"127.") || host == L"::1" || host == L"[::1]";
}

Header ParseHeaders(std::string_view raw) {
  Header header;
  bool first = true;
  while (!raw.empty()) {
    size_t end = raw.find("\r\n");
    std::string_view line = raw.substr(0, end);
    raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 2);
    if (first) {  // the status line
      first = false;
      continue;
    }
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      header.Add(std::string(TrimSpace(line.substr(0, colon))),
                 std::string(TrimSpace(line.substr(colon + 1))));
    }
  }
  return header;
}

class Body : public ReadCloser {
 public:
  Body(Handle connect, std::shared_ptr<Exchange> exchange, Context ctx, ServerTimeouts limits)
      : connect_(std::move(connect)),
        exchange_(std::move(exchange)),
        ctx_(std::move(ctx)),
        limits_(limits) {}
  ~Body() override { Close(); }

  ReadResult Read(char* buf, size_t size) override {
    if (exchange_ == nullptr) {
      return {0, false, Error::New("http: read on closed response body")};
    }
    if (Error e = ctx_.Err()) return {0, false, e};
    // Asked for no more than has arrived: a read for more may wait for all of
    // it in the calling thread (wine does).
    auto [ready, wait_err] = exchange_->Await(
        ctx_, limits_.idle, [](HINTERNET h) { return WinHttpQueryDataAvailable(h, nullptr); });
    if (wait_err) return {0, false, wait_err};
    if (ready == 0) return {0, true, {}};
    std::vector<char>& into = exchange_->buffer();
    const DWORD want = static_cast<DWORD>(std::min({size, into.size(), size_t{ready}}));
    auto [got, err] = exchange_->Await(ctx_, limits_.idle, [&](HINTERNET h) {
      return WinHttpReadData(h, into.data(), want, nullptr);
    });
    if (err) return {0, false, err};
    if (got == 0) return {0, true, {}};
    std::memcpy(buf, into.data(), got);
    return {got, false, {}};
  }

  void Close() override {
    if (exchange_ != nullptr) exchange_->Close();
    exchange_.reset();
    connect_ = Handle();
  }

 private:
  Handle connect_;
  std::shared_ptr<Exchange> exchange_;
  Context ctx_;
  ServerTimeouts limits_;
};

class WinHttpClient : public Client {
 public:
  explicit WinHttpClient(ServerTimeouts limits) : limits_(limits) {}

  Result<Response> Do(const Context& ctx, Request& request) override {
    auto fail = [&](const Error& cause) {
      return Result<Response>{{}, RequestError(request.method, request.target, cause)};
    };
    if (Error e = ctx.Err()) return fail(e);
    if (Session() == nullptr) return fail(LastError(ctx));

    std::wstring url = sys::Widen(request.target);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return fail(LastError(ctx));
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
      return fail(Error::New("unsupported protocol scheme"));
    }
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    Handle connect(WinHttpConnect(Session(), host.c_str(), parts.nPort, 0));
    if (connect.get() == nullptr) return fail(LastError(ctx));
    DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    HINTERNET opened =
        WinHttpOpenRequest(connect.get(), sys::Widen(request.method).c_str(), path.c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (opened == nullptr) return fail(LastError(ctx));
    auto [exchange, watch_err] = Exchange::Watch(opened);
    if (watch_err) return fail(watch_err);
    // Closes the handle on every early return; the body takes it over.
    std::unique_ptr<Exchange, void (*)(Exchange*)> closer(exchange.get(),
                                                          [](Exchange* x) { x->Close(); });
    // Off: the waits in Exchange bound every step, WinHTTP is not to end one sooner.
    if (!WinHttpSetTimeouts(exchange->handle(), 0, 0, 0, 0)) return fail(LastError(ctx));
    if (IsLoopback(host)) {
      WINHTTP_PROXY_INFO direct{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
      WinHttpSetOption(exchange->handle(), WINHTTP_OPTION_PROXY, &direct, sizeof(direct));
    }

    std::wstring headers;
    for (const auto& [name, value] : request.header.fields()) {
      headers += sys::Widen(name + ": " + value + "\r\n");
    }

    // WinHTTP needs the length up front; a body of unknown length is small
    // enough here to be read first.
    std::string buffered;
    int64_t length = request.body == nullptr ? 0 : request.content_length;
    if (request.body != nullptr && length < 0) {
      auto [all, err] = ReadAll(*request.body);
      if (err) return fail(err);
      buffered = std::move(all);
      length = static_cast<int64_t>(buffered.size());
    }
    auto sent = exchange->Await(ctx, limits_.connect + limits_.idle, [&](HINTERNET h) {
      return WinHttpSendRequest(
          h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
          static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0,
          static_cast<DWORD>(length), reinterpret_cast<DWORD_PTR>(exchange.get()));
    });
    if (sent.err) return fail(sent.err);
    if (Error e = SendBody(ctx, *exchange, request.body, buffered, length)) return fail(e);
    auto received = exchange->Await(ctx, limits_.idle,
                                    [](HINTERNET h) { return WinHttpReceiveResponse(h, nullptr); });
    if (received.err) return fail(received.err);

    Response response;
    DWORD code = 0;
    DWORD size = sizeof(code);
    HINTERNET req = exchange->handle();
    if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
      return fail(LastError(ctx));
    }
    response.status_code = static_cast<int>(code);
    std::string text = std::string(TrimSpace(QueryText(req, WINHTTP_QUERY_STATUS_TEXT)));
    response.status = text.empty() ? std::to_string(code) : std::to_string(code) + " " + text;
    response.header = ParseHeaders(QueryText(req, WINHTTP_QUERY_RAW_HEADERS_CRLF));
    closer.release();
    response.body = std::make_unique<Body>(std::move(connect), std::move(exchange), ctx, limits_);
    return {std::move(response), {}};
  }

 private:
  Error SendBody(const Context& ctx, Exchange& exchange, Reader* body, const std::string& buffered,
                 int64_t length) const {
    if (body == nullptr || length == 0) return {};
    // Through the exchange's own buffer, which outlives a write given up on.
    std::vector<char>& out = exchange.buffer();
    auto write = [&](const char* data, size_t n) -> Error {
      while (n > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min(n, out.size()));
        std::memcpy(out.data(), data, chunk);
        auto [wrote, err] = exchange.Await(ctx, limits_.idle, [&](HINTERNET h) {
          return WinHttpWriteData(h, out.data(), chunk, nullptr);
        });
        if (err) return err;
        data += wrote;
        n -= wrote;
      }
      return {};
    };
    if (!buffered.empty()) return write(buffered.data(), buffered.size());
    LimitReader limited(*body, length);
    char buf[32 * 1024];
    for (;;) {
      ReadResult r = limited.Read(buf, sizeof(buf));
      if (r.n > 0) {
        if (Error e = write(buf, r.n)) return e;
      }
      if (r.err) return r.err;
      if (r.eof) return {};
    }
  }

  static std::string QueryText(HINTERNET req, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(req, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (size == 0) return "";
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(req, what, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return "";
    }
    buf.resize(size / sizeof(wchar_t));
    return sys::Narrow(buf);
  }

  const ServerTimeouts limits_;
};

}  // namespace

std::shared_ptr<Client> DefaultClient() {
  static const std::shared_ptr<Client> client = NewServerClient({});
  return client;
}

std::shared_ptr<Client> NewServerClient(ServerTimeouts timeouts) {
  return std::make_shared<WinHttpClient>(timeouts);
}

}  // namespace quelmo::lib::http
