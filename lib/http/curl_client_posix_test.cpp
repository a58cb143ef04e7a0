/*
 * Drives the shared platform client against a loopback httplib server running on its own thread.
 * It checks redirects, the headers sent, streamed reads of a large body, deadlines and
 * cancellation, proxy bypass for loopback, connection failures and TLS trust. SetUp registers the
 * handlers, binds a free port and waits until the server runs. TearDown wakes any handler parked
 * on the condition variable before stopping the server and joining its thread. Handlers store the
 * last request's headers under mu_ for SeenHeader to read.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "lib/http/default_client.h"
#include "lib/io.h"
#include "testing/temp_dir.h"

namespace quelmo::lib::http {
namespace {

// 48 << 20 is 50331648 bytes, which spans hundreds of reads of the 64 KiB buffer used in
// StreamsALargeBodyInPieces.
constexpr int64_t kBigSize = 48 << 20;

// A loopback server with the few behaviours the platform client must handle.
class PlatformClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Target of /moved. It records the headers under mu_ and answers with the header and body the
    // redirect test compares.
    server_.Get("/final", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      seen_headers_ = req.headers;
      res.set_header("X-Answer", "42");
      res.set_content("arrived", "text/plain");
    });
    // Echoes the body back with status 201, so a test sees both the body arriving intact and a
    // non-200 status passing through.
    server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      seen_headers_ = req.headers;
      res.status = 201;
      res.set_content(req.body, "application/octet-stream");
    });
    // Answers with a redirect to /final, which the client must follow by itself.
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/final");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kBigSize, "application/octet-stream",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Each call writes at most 64 KiB of 'b'. httplib keeps calling
                                 // until kBigSize bytes have gone out, so the content never
                                 // depends on offset.
                                 std::string chunk(std::min<size_t>(length, 64 << 10), 'b');
                                 sink.write(chunk.data(), chunk.size());
                                 return true;
                               });
    });
    server_.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mu_);
      // Parks the response until TearDown sets released_ or 10 seconds pass. The predicate covers
      // spurious wakeups, and wait_for gives up mu_ while waiting so SeenHeader is not blocked.
      release_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
      res.set_content("late", "text/plain");
    });
    // A free port is chosen; a failed bind gives a non-positive value, which the assertion
    // catches.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // listen_after_bind blocks, serving requests until stop() is called in TearDown.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the server runs would be lost and leave the thread listening.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(server_.is_running());
  }

  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Set under the lock before notifying, so a /hang handler that has not begun waiting yet
      // still sees true through its predicate.
      released_ = true;
    }
    release_.notify_all();
    // Released first, so a parked /hang handler returns at once instead of running out its
    // 10-second wait during shutdown.
    server_.stop();
    thread_.join();
  }

  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // The platform client takes a whole URL as the target, so the path is joined to the loopback
  // address first.
  Result<Response> Get(const Context& ctx, const std::string& path) {
    Request req{.method = "GET", .target = URL(path), .header = {}};
    return DefaultClient()->Do(ctx, req);
  }

  std::string SeenHeader(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = seen_headers_.find(name);
    // "(none)" marks an absent header so it differs from one sent empty; httplib::Headers compares
    // names case-insensitively.
    return it == seen_headers_.end() ? "(none)" : it->second;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable release_;
  bool released_ = false;
  httplib::Headers seen_headers_;
};

TEST_F(PlatformClientTest, FollowsRedirectsAndHandsOutTheFinalAnswer) {
  auto [res, err] = Get(Context::Background(), "/moved");
  ASSERT_TRUE(err.ok()) << err.message();
  // Status, header and body all come from /final, showing that the redirect was followed rather
  // than handed back.
  EXPECT_EQ(res.status_code, 200);
  EXPECT_EQ(res.status, "200 OK");
  EXPECT_EQ(res.header.Get("x-answer"), "42");
  EXPECT_EQ(ReadAll(*res.body).value, "arrived");
  res.body->Close();
}

TEST_F(PlatformClientTest, SendsOnlyTheHeadersItIsGiven) {
  StringReader body("{\"a\":1}");
  Request req{.method = "POST", .target = URL("/echo"), .header = {}};
  req.body = &body;
  // 7 is the byte length of {"a":1}.
  req.content_length = 7;
  req.header.Set("Authorization", "Bearer t");
  auto [res, err] = DefaultClient()->Do(Context::Background(), req);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(res.status_code, 201);
  EXPECT_EQ(ReadAll(*res.body).value, "{\"a\":1}");
  EXPECT_EQ(SeenHeader("Authorization"), "Bearer t");
  // The client must add no Content-Type or Expect header of its own, yet still state the given
  // length and pass Authorization through.
  EXPECT_EQ(SeenHeader("Content-Type"), "(none)");
  EXPECT_EQ(SeenHeader("Expect"), "(none)");
  EXPECT_EQ(SeenHeader("Content-Length"), "7");
}

TEST_F(PlatformClientTest, StreamsALargeBodyInPieces) {
  auto [res, err] = Get(Context::Background(), "/big");
  ASSERT_TRUE(err.ok()) << err.message();
  std::string buf(1 << 16, '\0');
  int64_t total = 0;
  size_t largest = 0;
  for (;;) {
    // A read may return fewer bytes than asked, and the eof read may still carry bytes, so n is
    // added before the loop breaks.
    ReadResult r = res.body->Read(buf.data(), buf.size());
    ASSERT_TRUE(r.err.ok()) << r.err.message();
    total += static_cast<int64_t>(r.n);
    largest = std::max(largest, r.n);
    if (r.eof) break;
  }
  EXPECT_EQ(total, kBigSize);
  // No single read may overfill the caller's buffer.
  EXPECT_LE(largest, buf.size());
}

TEST_F(PlatformClientTest, TheContextBoundsTheWait) {
  auto started = std::chrono::steady_clock::now();
  // A 300 ms deadline against a handler that parks for 10 s: the error must match
  // ErrDeadlineExceeded and come back well under 2 s.
  auto [res, err] =
      Get(WithTimeout(Context::Background(), std::chrono::milliseconds(300)), "/hang");
  EXPECT_TRUE(err.Is(ErrDeadlineExceeded())) << err.message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // The method is written as "Get", followed by the quoted URL and then the cause.
  EXPECT_EQ(err.message(), "Get \"" + URL("/hang") + "\": context deadline exceeded");

  // A cancel from another thread after 200 ms must end the same wait, this time with ErrCanceled.
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  started = std::chrono::steady_clock::now();
  EXPECT_TRUE(Get(ctx, "/hang").err.Is(ErrCanceled()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  canceller.join();
}

TEST_F(PlatformClientTest, LoopbackIsNeverSentThroughAProxy) {
  // A proxy that does not exist: any request sent to it would fail.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  // Both spellings are set so the check holds whichever variable the client reads. Overwrite is 1.
  setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  auto [res, err] = Get(Context::Background(), "/final");
  // Unset before the assertions, because a failing ASSERT returns early and would leave the proxy
  // in place for later tests.
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(res.status_code, 200);
}

TEST_F(PlatformClientTest, ConnectionFailuresAndOtherSchemes) {
  // Nothing is expected to listen on loopback port 1, so the connect fails. Only the prefix is
  // fixed, and some platform cause must follow it.
  Request refused{.method = "GET", .target = "http://127.0.0.1:1/x", .header = {}};
  auto err = DefaultClient()->Do(Context::Background(), refused).err;
  const std::string want = "Get \"http://127.0.0.1:1/x\": ";
  EXPECT_EQ(err.message().substr(0, want.size()), want);
  EXPECT_GT(err.message().size(), want.size());

  // A scheme other than http or https must end in an error.
  Request file{.method = "GET", .target = "file:///etc/passwd", .header = {}};
  EXPECT_FALSE(DefaultClient()->Do(Context::Background(), file).err.ok());
}

// HTTPS goes through the system's trust store: a certificate nobody vouches
// for is refused.
TEST(PlatformClientTLSTest, RefusesAnUntrustedCertificate) {
  quelmo::testing::TempDir tmp("tls");
  ASSERT_FALSE(tmp.path().empty());
  const std::string& dir = tmp.path();
  const std::string make_cert =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
      "/CN=127.0.0.1 -keyout " +
      dir + "/key.pem -out " + dir + "/cert.pem >/dev/null 2>&1";
  if (std::system(make_cert.c_str()) != 0) {
    GTEST_SKIP() << "no openssl to make a certificate";
  }
  httplib::SSLServer server((dir + "/cert.pem").c_str(), (dir + "/key.pem").c_str());
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  Request req{
      .method = "GET", .target = "https://127.0.0.1:" + std::to_string(port) + "/", .header = {}};
  // The 10-second timeout bounds a handshake that never finishes.
  auto [res, err] =
      DefaultClient()->Do(WithTimeout(Context::Background(), std::chrono::seconds(10)), req);
  // Stopped and joined before the assertions: a joinable std::thread destroyed on an early ASSERT
  // return calls std::terminate.
  server.stop();
  thread.join();
  ASSERT_FALSE(err.ok());
  // The cause must mention the certificate, so a failure for any other reason does not pass.
  EXPECT_NE(err.message().find("certificate"), std::string::npos) << err.message();
}

}  // namespace
}  // namespace quelmo::lib::http
