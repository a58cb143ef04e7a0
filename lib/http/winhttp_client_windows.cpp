#include <windows.h>
// windows.h first: winhttp.h relies on its types.
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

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

// The last WinHTTP failure; a passed deadline shows as the context's error.
Error LastError(const Context& ctx) {
  DWORD code = GetLastError();
  if (code == ERROR_WINHTTP_TIMEOUT) {
    if (Error e = ctx.Err()) return e;
    return Error::New("the server did not answer in time");
  }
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

// Milliseconds left before the context's deadline or `limit`, whichever is
// sooner; at least 1.
int TimeoutMillis(const Context& ctx, Duration limit) {
  int64_t left = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  if (auto deadline = ctx.Deadline()) {
    left = std::min<int64_t>(
        left, std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count());
  }
  return static_cast<int>(std::clamp<int64_t>(left, 1, INT32_MAX));
}

Error ApplyTimeouts(const Context& ctx, const ServerTimeouts& limits, HINTERNET request) {
  int connect = TimeoutMillis(ctx, limits.connect);
  int idle = TimeoutMillis(ctx, limits.idle);
  if (!WinHttpSetTimeouts(request, connect, connect, idle, idle)) return LastError(ctx);
  return {};
}

HINTERNET Session() {
  static const Handle session = [] {
    // Automatic proxy (system settings and discovery) where the system has it.
    HINTERNET h = WinHttpOpen(L"quelmo", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (h == nullptr) {
      h = WinHttpOpen(L"quelmo", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                      WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (h != nullptr) {
      DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
      WinHttpSetOption(h, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof(decompress));
    }
    return Handle(h);
  }();
  return session.get();
}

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
  Body(Handle connect, Handle request, Context ctx, ServerTimeouts limits)
      : connect_(std::move(connect)),
        request_(std::move(request)),
        ctx_(std::move(ctx)),
        limits_(limits) {}

  ReadResult Read(char* buf, size_t size) override {
    if (request_.get() == nullptr) {
      return {0, false, Error::New("http: read on closed response body")};
    }
    if (Error e = ctx_.Err()) return {0, false, e};
    DWORD ms = static_cast<DWORD>(TimeoutMillis(ctx_, limits_.idle));
    WinHttpSetOption(request_.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof(ms));
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
    if (!WinHttpReadData(request_.get(), buf, want, &got)) return {0, false, LastError(ctx_)};
    if (got == 0) return {0, true, {}};
    return {got, false, {}};
  }

  void Close() override {
    request_ = Handle();
    connect_ = Handle();
  }

 private:
  Handle connect_;
  Handle request_;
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
    Handle req(WinHttpOpenRequest(connect.get(), sys::Widen(request.method).c_str(), path.c_str(),
                                  nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                  flags));
    if (req.get() == nullptr) return fail(LastError(ctx));
    if (Error e = ApplyTimeouts(ctx, limits_, req.get())) return fail(e);
    if (IsLoopback(host)) {
      WINHTTP_PROXY_INFO direct{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
      WinHttpSetOption(req.get(), WINHTTP_OPTION_PROXY, &direct, sizeof(direct));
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
    if (!WinHttpSendRequest(req.get(),
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0,
                            static_cast<DWORD>(length), 0)) {
      return fail(LastError(ctx));
    }
    if (Error e = SendBody(ctx, req.get(), request.body, buffered, length)) return fail(e);
    if (!WinHttpReceiveResponse(req.get(), nullptr)) return fail(LastError(ctx));

    Response response;
    DWORD code = 0;
    DWORD size = sizeof(code);
    if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
      return fail(LastError(ctx));
    }
    response.status_code = static_cast<int>(code);
    std::string text = std::string(TrimSpace(QueryText(req.get(), WINHTTP_QUERY_STATUS_TEXT)));
    response.status = text.empty() ? std::to_string(code) : std::to_string(code) + " " + text;
    response.header = ParseHeaders(QueryText(req.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF));
    response.body = std::make_unique<Body>(std::move(connect), std::move(req), ctx, limits_);
    return {std::move(response), {}};
  }

 private:
  static Error SendBody(const Context& ctx, HINTERNET req, Reader* body,
                        const std::string& buffered, int64_t length) {
    if (body == nullptr || length == 0) return {};
    auto write = [&](const char* data, size_t n) -> Error {
      while (n > 0) {
        DWORD wrote = 0;
        if (!WinHttpWriteData(req, data, static_cast<DWORD>(n), &wrote)) return LastError(ctx);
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
