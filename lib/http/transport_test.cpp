/*
 * Runs Transport against two servers. A FakeDaemon speaking the local API covers status, headers,
 * dial errors, host resolution, idle pooling and context handling. A RawServer writes exact bytes
 * and can stall or reset connections, covering interim answers and the single retry on a reused
 * connection. Tests read bodies to the end because only a fully read body returns its connection
 * to the pool, which IdleCount shows. Several checks compare whole error messages, so they fix the
 * method, quoted URL and cause wording.
 */
#include "lib/http/transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib/format.h"
#include "testing/fake_daemon.h"
#include "testing/raw_server.h"

namespace quelmo::lib::http {
namespace {

using quelmo::testing::FakeDaemon;
using quelmo::testing::RawConn;
using quelmo::testing::RawServer;
using ::testing::StartsWith;

class TransportTest : public ::testing::Test {
 protected:
  // Start's result is falsy on success, so no test runs against a daemon that failed to start.
  void SetUp() override { ASSERT_FALSE(daemon_.Start()); }

  // The target is only a path; Transport builds the URL from its fixed address.
  Result<Response> Get(Transport& t, const std::string& target, const Context& ctx) {
    Request req;
    req.method = "GET";
    req.target = target;
    return t.Do(ctx, req);
  }

  FakeDaemon daemon_;
  Context ctx_ = Context::Background();
};

TEST_F(TransportTest, StatusHeaderAndBody) {
  Transport t(daemon_.address());
  Result<Response> res = Get(t, "/localapi/nope", ctx_);
  ASSERT_FALSE(res.err) << res.err.message();
  EXPECT_EQ(res.value.status_code, 404);
  EXPECT_EQ(res.value.status, "404 Not Found");
  // Header::Get matches the name case-insensitively.
  EXPECT_EQ(res.value.header.Get("content-type"), "application/json");
  Result<std::string> body = ReadAll(*res.value.body);
  EXPECT_FALSE(body.err);
  EXPECT_EQ(body.value, R"({"Error":"no such endpoint: GET /localapi/nope"})");
}

TEST_F(TransportTest, DialFailures) {
  // Stopped first, so the daemon's address still parses but nothing listens and the connect is
  // refused.
  daemon_.Stop();
  struct Case {
    std::string address;
    std::string want;
  } cases[] = {
      {daemon_.address(), Sprintf("dial tcp %s: connect: connection refused", daemon_.address())},
      {"127.0.0.1", "dial tcp: address 127.0.0.1: missing port in address"},
      {"::1:80", "dial tcp: address ::1:80: too many colons in address"},
      // Wider numbers would wrap around to another port.
      {"127.0.0.1:112946", "dial tcp: address 127.0.0.1:112946: invalid port"},
      {"127.0.0.1:4295014706", "dial tcp: address 127.0.0.1:4295014706: invalid port"},
      {"127.0.0.1:+47410", "dial tcp: address 127.0.0.1:+47410: invalid port"},
      {"127.0.0.1:0", "dial tcp: address 127.0.0.1:0: invalid port"},
      {"localhost:http", "dial tcp: address localhost:http: invalid port"},
      {"127.0.0.1:", "dial tcp: address 127.0.0.1:: invalid port"},
  };
  // Each address is refused or rejected at dial time, and the message still names the method and
  // the URL built from that address.
  for (const Case& c : cases) {
    Transport t(c.address);
    Result<Response> res = Get(t, "/x", ctx_);
    EXPECT_EQ(res.err.message(), Sprintf("Get \"http://%s/x\": %s", c.address, c.want));
  }
}

TEST_F(TransportTest, HostNamesAreResolved) {
  Transport t(Sprintf("localhost:%d", daemon_.port()));
  Result<Response> res = Get(t, "/localapi/version", ctx_);
  ASSERT_FALSE(res.err) << res.err.message();
  EXPECT_EQ(res.value.status_code, 200);
  // The Host header carries the address exactly as given, with the name rather than a resolved IP.
  EXPECT_EQ(daemon_.log().All().at(0).Header("Host"), Sprintf("localhost:%d", daemon_.port()));
}

TEST(TransportIdleTest, ConnectionTheServerClosedIsNotReused) {
  FakeDaemon daemon;
  // With a 1 s keep-alive, the daemon closes the pooled connection before the second request, 1.3
  // s later.
  daemon.set_keep_alive_timeout(1);
  ASSERT_FALSE(daemon.Start());
  Transport t(daemon.address());
  auto get = [&] {
    Request req{.method = "GET", .target = "/localapi/version", .header = {}};
    Result<Response> res = t.Do(Context::Background(), req);
    ASSERT_FALSE(res.err) << res.err.message();
    EXPECT_EQ(res.value.status_code, 200);
    ASSERT_FALSE(ReadAll(*res.value.body).err);
  };
  get();
  // Reading the body to the end put the connection into the pool.
  EXPECT_EQ(t.IdleCount(), 1u);
  // Past the server's keep-alive time it has closed its end.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  get();
  auto reqs = daemon.log().All();
  ASSERT_EQ(reqs.size(), 2u);
  // Different client ports show that the second request went over a new connection.
  EXPECT_NE(reqs[0].remote_port, reqs[1].remote_port);
}

TEST_F(TransportTest, IdleConnectionsAreCappedAndExpire) {
  // Cap of 4 and an idle timeout of 200 ms.
  Transport t(daemon_.address(), {4, std::chrono::milliseconds(200)});
  // Six exchanges at once need six connections; only four stay afterwards.
  std::vector<Response> open;
  for (int i = 0; i < 6; i++) {
    Result<Response> res = Get(t, "/localapi/version", ctx_);
    ASSERT_FALSE(res.err) << res.err.message();
    open.push_back(std::move(res.value));
  }
  // Unread bodies still hold their connections, so none is idle yet.
  EXPECT_EQ(t.IdleCount(), 0u);
  for (Response& r : open) ASSERT_FALSE(ReadAll(*r.body).err);
  // Six finished bodies offered six connections; the pool kept the newest four and closed two.
  EXPECT_EQ(t.IdleCount(), 4u);
  auto start = std::chrono::steady_clock::now();
  // Waits up to 2 s for the reaper to expire all four after 200 ms.
  while (t.IdleCount() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(t.IdleCount(), 0u);
}

TEST_F(TransportTest, CancellingEndsABodyRead) {
  // 64 << 20 bytes is far more than the buffers can hold, so most of the body is still unsent when
  // the cancel comes.
  daemon_.WithState([](auto& s) { s.pattern_files["big.bin"] = 64 << 20; });
  Transport t(daemon_.address());
  auto [ctx, cancel] = WithCancel(ctx_);
  Result<Response> res = Get(t, "/localapi/file/get?name=big.bin", ctx);
  ASSERT_FALSE(res.err) << res.err.message();
  char buf[4096];
  EXPECT_GT(res.value.body->Read(buf, sizeof(buf)).n, 0u);
  // Cancelled with most of the body still to come (more than any buffer
  // holds): what is buffered may still come out, but the next read from the
  // connection ends with the cancellation.
  cancel();
  ReadResult r;
  int64_t after = 0;
  do {
    r = res.value.body->Read(buf, sizeof(buf));
    after += static_cast<int64_t>(r.n);
  } while (!r.err && !r.eof);
  // Only data already buffered, under 8 MiB, may drain after the cancel.
  EXPECT_LT(after, 8 << 20);
  EXPECT_TRUE(r.err.Is(ErrCanceled())) << r.err.message();
  // A body that ends in error drops its connection instead of pooling it.
  EXPECT_EQ(t.IdleCount(), 0u);
}

TEST_F(TransportTest, DeadlineThatHasPassedSendsNothing) {
  Transport t(daemon_.address());
  // Duration(0) gives a deadline that has already passed; Do checks ctx.Err() before dialing, so
  // the daemon logs no request.
  Context ctx = WithTimeout(ctx_, Duration(0));
  Result<Response> res = Get(t, "/localapi/version", ctx);
  EXPECT_TRUE(res.err.Is(ErrDeadlineExceeded()));
  EXPECT_THAT(res.err.message(), StartsWith("Get \"http://"));
  EXPECT_TRUE(daemon_.log().All().empty());
}

// Content-Length 2 marks where the body ends, so the connection can stay open for reuse.
constexpr char kOK[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST(TransportRawTest, InterimAnswersAreSkipped) {
  RawServer server([](RawConn& c, int) {
    c.ReadRequest();
    // Two interim 1xx answers arrive before the final one, and the client must skip both.
    c.Write("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n");
    c.Write(kOK);
  });
  Transport t(server.address());
  Request req{.method = "GET", .target = "/x", .header = {}};
  Result<Response> res = t.Do(Context::Background(), req);
  ASSERT_FALSE(res.err) << res.err.message();
  EXPECT_EQ(res.value.status_code, 200);
  EXPECT_EQ(ReadAll(*res.value.body).value, "ok");
}

// The server takes the second request on the kept-alive connection and resets
// it without answering, as a daemon closing an idle connection may.
void ResetSecondRequest(RawConn& c, int connection) {
  // Every connection answers its first request. Only connection 0 then reads a second request and
  // resets, so a retry lands on connection 1, which answers everything.
  if (!c.ReadRequest().empty()) c.Write(kOK);
  if (connection == 0) {
    c.ReadRequest();
    c.Reset();
    return;
  }
  while (!c.ReadRequest().empty()) c.Write(kOK);
}

TEST(TransportRawTest, ReusedConnectionClosedBeforeAnswerIsRetriedOnce) {
  struct Case {
    const char* name;
    bool body, rewindable, want_ok;
  } cases[] = {
      {"no body", false, false, true},
      {"body sent again", true, true, true},
      {"body that cannot be sent again", true, false, false},
  };
  for (const Case& c : cases) {
    RawServer server(ResetSecondRequest);
    Transport t(server.address());
    auto post = [&] {
      StringReader body("{}");
      Request req{.method = "POST", .target = "/x", .header = {}};
      if (c.body) {
        req.body = &body;
        req.content_length = 2;
        if (c.rewindable) {
          // Rewind moves the StringReader back to its start, so the retry sends the same two
          // bytes.
          req.rewind_body = [&body] {
            body.Rewind();
            return true;
          };
        }
      }
      Result<Response> res = t.Do(Context::Background(), req);
      if (!res.err) {
        EXPECT_EQ(ReadAll(*res.value.body).value, "ok") << c.name;
      }
      return res.err;
    };
    // The first POST dials connection 0, which returns to the pool once its body is read.
    ASSERT_FALSE(post()) << c.name;
    // The second POST reuses connection 0, which the server resets without answering.
    Error second = post();
    if (c.want_ok) {
      EXPECT_FALSE(second) << c.name << ": " << second.message();
      // Two connections: the retry dialed a new one.
      EXPECT_EQ(server.connections(), 2) << c.name;
    } else {
      // The error names the address dialled, not an unknown one.
      EXPECT_THAT(second.message(), ::testing::HasSubstr("->" + server.address() + ": read: "))
          << c.name;
    }
  }
}

TEST(TransportRawTest, AnswerCutAfterItBeganIsNotRetried) {
  RawServer server([](RawConn& c, int) {
    c.ReadRequest();
    c.Write(kOK);
    c.ReadRequest();
    // A partial status line means an answer has begun, so the reset that follows must surface as
    // an error.
    c.Write("HTTP/1.1 200");
    c.Stall(std::chrono::milliseconds(100));  // the client has read it before the reset
    c.Reset();
  });
  Transport t(server.address());
  for (int i = 0; i < 2; i++) {
    Request req{.method = "GET", .target = "/x", .header = {}};
    Result<Response> res = t.Do(Context::Background(), req);
    if (i == 0) {
      ASSERT_FALSE(res.err) << res.err.message();
      ASSERT_FALSE(ReadAll(*res.value.body).err);
    } else {
      EXPECT_TRUE(res.err);
    }
  }
  // Only one connection was made: no retry dialed again.
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace quelmo::lib::http
