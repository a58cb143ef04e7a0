#include <winsock2.h>
// After winsock2.h, which must come before windows.h.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "lib/http/default_client.h"
#include "lib/io.h"

namespace quelmo::lib::http {
namespace {

using namespace std::chrono_literals;

// Long enough to show a client that waited for the server rather than its
// context, short enough that such a client fails instead of hanging.
constexpr auto kSilence = 10s;

// A loopback server for one exchange at a time: it reads a request (with its
// body, by Content-Length), sends `answer` and then keeps the connection open
// and silent for kSilence or until it goes away.
class Listener {
 public:
  explicit Listener(std::string answer) : answer_(std::move(answer)) {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(listen(listener_, 8), 0);
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~Listener() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
      // Wakes a read in progress; Serve closes the socket.
      if (conn_ != INVALID_SOCKET) shutdown(conn_, SD_BOTH);
    }
    wake_.notify_all();
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }

  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/health"; }

  // The last request read, head and body.
  std::string Request() {
    std::lock_guard<std::mutex> lock(mu_);
    return request_;
  }

 private:
  void Serve() {
    for (;;) {
      SOCKET conn = accept(listener_, nullptr, nullptr);
      if (conn == INVALID_SOCKET) return;
      {
        std::lock_guard<std::mutex> lock(mu_);
        if (stopping_) {
          closesocket(conn);
          return;
        }
        conn_ = conn;
      }
      std::string request = ReadRequest(conn);
      {
        std::lock_guard<std::mutex> lock(mu_);
        request_ = request;
      }
      for (size_t sent = 0; sent < answer_.size();) {
        int n = send(conn, answer_.data() + sent, static_cast<int>(answer_.size() - sent), 0);
        if (n <= 0) break;
        sent += n;
      }
      std::unique_lock<std::mutex> lock(mu_);
      wake_.wait_for(lock, kSilence, [this] { return stopping_; });
      closesocket(std::exchange(conn_, INVALID_SOCKET));
      if (stopping_) return;
    }
  }

  static std::string ReadRequest(SOCKET conn) {
    std::string request;
    size_t want = std::string::npos;
    char buf[16 << 10];
    while (request.size() < want) {
      int n = recv(conn, buf, sizeof(buf), 0);
      if (n <= 0) break;
      request.append(buf, n);
      size_t head = request.find("\r\n\r\n");
      if (want == std::string::npos && head != std::string::npos) {
        size_t at = request.find("Content-Length: ");
        size_t body = at < head ? std::stoul(request.substr(at + 16)) : 0;
        want = head + 4 + body;
      }
    }
    return request;
  }

  const std::string answer_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;         // guarded by mu_
  SOCKET conn_ = INVALID_SOCKET;  // guarded by mu_
  std::string request_;           // guarded by mu_
};

// Far beyond the waits below, so only the context can end them in time.
const ServerTimeouts kPatientLimits{.connect = 20s, .idle = 20s};

// The context ends 300 ms in, by its deadline or by a cancel; the wait must
// end with it, whether it is for the answer or for the rest of a body.
TEST(WinHttpClientTest, TheContextEndsEveryWait) {
  struct Case {
    const char* name;
    std::string answer;
    bool cancel;
  };
  const std::string stalled_body = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc";
  const Case cases[] = {
      {"no answer, deadline", "", false},
      {"no answer, cancel", "", true},
      {"stalled body, deadline", stalled_body, false},
      {"stalled body, cancel", stalled_body, true},
  };
  auto client = NewServerClient(kPatientLimits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener server(c.answer);
    auto [cancel_ctx, cancel] = WithCancel(Context::Background());
    const Context ctx = c.cancel ? cancel_ctx : WithTimeout(Context::Background(), 300ms);
    std::thread canceller([&, cancel = cancel] {
      std::this_thread::sleep_for(300ms);
      if (c.cancel) cancel();
    });
    const Error& want = c.cancel ? ErrCanceled() : ErrDeadlineExceeded();
    const auto started = std::chrono::steady_clock::now();
    Request req{.method = "GET", .target = server.URL(), .header = {}};
    auto [res, err] = client->Do(ctx, req);
    if (c.answer.empty()) {
      EXPECT_EQ(err.message(), "Get \"" + server.URL() + "\": " + want.message());
      EXPECT_TRUE(err.Is(want)) << err.message();
    } else {
      ASSERT_TRUE(err.ok()) << err.message();
      EXPECT_EQ(res.status_code, 200);
      Error read = ReadAll(*res.body).err;
      EXPECT_TRUE(read.Is(want)) << read.message();
      res.body->Close();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    canceller.join();
  }
}

// Bodies larger than one buffer, both ways, arrive whole and in order.
TEST(WinHttpClientTest, AnExchangeArrivesWhole) {
  auto pattern = [](size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
  };
  const std::string upload = pattern(100000, 1);
  const std::string answer = pattern(300000, 2);
  Listener server("HTTP/1.1 201 Created\r\nX-Answer: 42\r\nContent-Length: 300000\r\n\r\n" +
                  answer);
  StringReader body(upload);
  Request req{.method = "POST", .target = server.URL(), .header = {}};
  req.header.Set("Content-Type", "application/octet-stream");
  req.body = &body;
  req.content_length = static_cast<int64_t>(upload.size());
  auto [res, err] = NewServerClient(kPatientLimits)->Do(Context::Background(), req);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(res.status_code, 201);
  EXPECT_EQ(res.status, "201 Created");
  EXPECT_EQ(res.header.Get("x-answer"), "42");
  auto [got, read_err] = ReadAll(*res.body);
  EXPECT_TRUE(read_err.ok()) << read_err.message();
  EXPECT_TRUE(got == answer) << got.size() << " bytes";
  res.body->Close();
  const std::string seen = server.Request();
  EXPECT_NE(seen.find("Content-Type: application/octet-stream\r\n"), std::string::npos) << seen;
  EXPECT_TRUE(seen.ends_with("\r\n\r\n" + upload)) << seen.size() << " bytes";
}

}  // namespace
}  // namespace quelmo::lib::http
