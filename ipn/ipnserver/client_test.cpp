#include "ipn/ipnserver/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ipn/ipnserver/client_test_fixture.h"
#include "lib/format.h"
#include "lib/quote.h"
#include "testing/fake_daemon.h"
#include "testing/memory.h"
#include "testing/piece_reader.h"

namespace quelmo::ipnserver {
namespace {

using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::MemoryInUse;
using quelmo::testing::PieceReader;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int64_t kMiB = 1 << 20;

TEST(NewClientTest, Addresses) {
  for (const char* blank : {"", " ", " \t\n"}) {
    lib::Result<Client> c = NewClient(blank);
    EXPECT_EQ(c.err.message(), "ipnserver: no socket path") << lib::Quote(blank);
  }
  lib::Result<Client> c = NewClient("127.0.0.1:41112");
  ASSERT_FALSE(c.err);
  EXPECT_EQ(c.value.socketPath(), "127.0.0.1:41112");
  EXPECT_EQ(c.value.baseURL(), "http://127.0.0.1:41112");
}

TEST(NewClientTest, AddressThatWouldChangeTheURLIsRefusedBeforeSending) {
  struct Case {
    std::string address;
    std::string message;
  } cases[] = {
      {"127.0.0.1:1 x", "address 127.0.0.1:1 x: invalid port"},
      {"127.0.0 .1:1",
       R"(parse "http://127.0.0 .1:1/localapi/status": invalid character " " in host name)"},
      {"127.0.0.1:1/x", "address 127.0.0.1:1/x: invalid port"},
      {"127.0.0.1/x:1",
       R"(parse "http://127.0.0.1/x:1/localapi/status": invalid character "/" in host name)"},
      {"u@127.0.0.1:1",
       R"(parse "http://u@127.0.0.1:1/localapi/status": invalid character "@" in host name)"},
      {"127.0.0.1?:1",
       R"(parse "http://127.0.0.1?:1/localapi/status": invalid character "?" in host name)"},
  };
  for (const Case& tc : cases) {
    lib::Result<Client> c = NewClient(tc.address);
    ASSERT_FALSE(c.err);
    lib::Error err =
        c.value.Do(lib::Context::Background(), "GET", "/localapi/status", nullptr, nullptr);
    EXPECT_EQ(err.message(), tc.message);
    EXPECT_FALSE(err.Is(ErrNotRunning()));
  }
}

TEST(NewClientTest, PortOutOfRangeIsRefusedBeforeSending) {
  for (const char* address : {"127.0.0.1:112946", "127.0.0.1:4295014706", "127.0.0.1:+47410",
                              "127.0.0.1:0", "127.0.0.1:http"}) {
    lib::Result<Client> c = NewClient(address);
    ASSERT_FALSE(c.err);
    lib::Error err =
        c.value.Do(lib::Context::Background(), "POST", "/localapi/down", nullptr, nullptr);
    EXPECT_EQ(err.message(), std::string("address ") + address + ": invalid port");
    EXPECT_FALSE(err.Is(ErrNotRunning()));
  }
}

TEST(ErrorFromBodyTest, FirstThatApplies) {
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {R"({"Error":"boom"})", "boom"},
      {"  {\"Error\":\"needs login\"}\n", "needs login"},
      {"{}", "{}"},
      {R"({"Error":""})", R"({"Error":""})"},
      {"  oops \n", "oops"},
      {"null", "null"},
      {R"({"Error":5})", R"({"Error":5})"},
      {"", "500 Internal Server Error"},
      {" \r\n\t", "500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorFromBody(c.body, "500 Internal Server Error"), c.want) << lib::Quote(c.body);
  }
}

TEST(EncodeQueryTest, FormEncodingWithSortedKeys) {
  EXPECT_EQ(EncodeQuery({{"peer", "phone"}, {"name", "a b.txt"}}), "name=a+b.txt&peer=phone");
  EXPECT_EQ(EncodeQuery({{"text", "1"}, {"peer", "100.64.0.2"}, {"name", "文字 1.txt"}}),
            "name=%E6%96%87%E5%AD%97+1.txt&peer=100.64.0.2&text=1");
  EXPECT_EQ(EncodeQuery({{"name", "a&b=c?d/e%f+g~h_i-j"}}), "name=a%26b%3Dc%3Fd%2Fe%25f%2Bg~h_i-j");
  EXPECT_EQ(EncodeQuery({}), "");
}

TEST_F(ClientTest, TypedReads) {
  lib::Result<std::string> v = client_.Version(ctx_);
  ASSERT_FALSE(v.err) << v.err.message();
  EXPECT_EQ(v.value, daemon_.state().version);

  lib::Result<Info> info = client_.Info(ctx_);
  ASSERT_FALSE(info.err) << info.err.message();
  EXPECT_TRUE(info.value.HasSavedRegistration);
  EXPECT_EQ(info.value.ControlKey, daemon_.state().info["ControlKey"]);

  auto reqs = daemon_.log().All();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/localapi/version");
  EXPECT_EQ(reqs[0].Header("Host"), addr());
  EXPECT_EQ(reqs[0].Header("Content-Type"), "");
  EXPECT_EQ(reqs[0].body_size, 0);
}

TEST_F(ClientTest, StatusReadsDecodeTheDaemonsRecords) {
  lib::Result<ipn::Status> st = client_.Status(ctx_);
  ASSERT_FALSE(st.err) << st.err.message();
  EXPECT_EQ(st.value.BackendState.String(),
            daemon_.state().status["BackendState"].get<std::string>());
  EXPECT_EQ(st.value.Peer.size(), daemon_.state().status["Peer"].size());

  lib::Result<ipn::Prefs> prefs = client_.Prefs(ctx_);
  ASSERT_FALSE(prefs.err) << prefs.err.message();
  EXPECT_EQ(prefs.value.ControlURL, daemon_.state().prefs["ControlURL"].get<std::string>());

  lib::Result<netcheck::Report> report = client_.Netcheck(ctx_);
  ASSERT_FALSE(report.err) << report.err.message();
  EXPECT_TRUE(report.value.UDPv4);
  EXPECT_EQ(report.value.PublicV4.String(), "198.51.100.7:41641");
  ASSERT_TRUE(report.value.RegionLatency.has_value());
  EXPECT_EQ(report.value.RegionLatency->size(), 3u);
}

TEST_F(ClientTest, PingSendsAnAddressUnderIPAndAnythingElseUnderURL) {
  struct Case {
    std::string target;
    std::string want_body;
  };
  const Case cases[] = {
      {" 10.0.0.5", R"({"IP":" 10.0.0.5","Type":"disco"})"},
      {"fd7a:115c::1", R"({"IP":"fd7a:115c::1","Type":"disco"})"},
      {"gateway", R"({"URL":"gateway","Type":"disco"})"},
      {"10.0.0.500", R"({"URL":"10.0.0.500","Type":"disco"})"},
  };
  for (const Case& c : cases) {
    daemon_.log().Clear();
    lib::Result<ovrelcfg::PingResult> res = client_.Ping(ctx_, c.target);
    ASSERT_FALSE(res.err) << res.err.message();
    auto sent = daemon_.log().ForPath("/localapi/ping");
    ASSERT_EQ(sent.size(), 1u) << c.target;
    EXPECT_EQ(sent[0].body, c.want_body) << c.target;
  }
  lib::Result<ovrelcfg::PingResult> known = client_.Ping(ctx_, "100.64.0.2");
  ASSERT_FALSE(known.err);
  EXPECT_EQ(known.value.IP, "100.64.0.2");
  EXPECT_EQ(known.value.Err, "");
}

TEST_F(ClientTest, RequestValueIsSentAsJSON) {
  ServeEntry req{443, "http://127.0.0.1:3000", ""};
  std::vector<ServeEntry> entries;
  ASSERT_FALSE(client_.Do(ctx_, "POST", "/localapi/serve", req, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Port, 443);
  EXPECT_EQ(entries[0].Target, "http://127.0.0.1:3000");

  auto sent = daemon_.log().ForPath("/localapi/serve");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].body, R"({"port":443,"target":"http://127.0.0.1:3000"})");
}

TEST_F(ClientTest, AckOutcomes) {
  const std::string path = "/localapi/down";
  struct Case {
    std::optional<Fault> fault;
    std::string want;  // "" for success; a trailing '*' matches a prefix
  } cases[] = {
      {std::nullopt, ""},
      {Fault::AckError(200, "needs login"), "needs login"},
      {Fault::AckError(500, "boom"), "quelmod: /localapi/down: boom"},
      {Fault::EmptyError(200), "quelmod: decoding /localapi/down response: *"},
      {Fault::NotJSON("ok"), "quelmod: decoding /localapi/down response: *"},
  };
  for (const Case& c : cases) {
    daemon_.ClearFaults();
    if (c.fault) daemon_.SetFault(path, *c.fault);
    lib::Error err = client_.Ack(ctx_, path, nullptr);
    if (c.want.empty()) {
      EXPECT_FALSE(err) << err.message();
    } else if (c.want.back() == '*') {
      EXPECT_THAT(err.message(), StartsWith(c.want.substr(0, c.want.size() - 1)));
    } else {
      EXPECT_EQ(err.message(), c.want);
    }
  }
  // Without a value the POST carries an empty body and no content type.
  auto sent = daemon_.log().ForPath(path);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body_size, 0);
  EXPECT_EQ(sent[0].Header("Content-Type"), "");
  EXPECT_EQ(sent[0].Header("Content-Length"), "0");
}

TEST_F(ClientTest, FailedAnswersAreWorded) {
  struct Case {
    Fault fault;
    std::string do_want;   // Do GET /localapi/status
    std::string raw_want;  // DoRaw of the same
  } cases[] = {
      {Fault::AckError(500, "boom"), "quelmod: /localapi/status: boom", "quelmod: boom"},
      {Fault::PlainError(500, "  oops  "), "quelmod: /localapi/status: oops", "quelmod: oops"},
      {Fault::EmptyError(500), "quelmod: /localapi/status: 500 Internal Server Error",
       "quelmod: 500 Internal Server Error"},
      {Fault::EmptyError(204), "quelmod: /localapi/status: 204 No Content",
       "quelmod: 204 No Content"},
      {Fault::AckError(403, "not allowed"), "quelmod: /localapi/status: not allowed",
       "quelmod: not allowed"},
      // What a hostile daemon says cannot forge lines or fill the screen.
      {Fault::AckError(500, "no\nquelmo: node is Running\x1b[2J"),
       "quelmod: /localapi/status: no\\nquelmo: node is Running\\x1b[2J",
       "quelmod: no\\nquelmo: node is Running\\x1b[2J"},
      {Fault::PlainError(500, std::string(8 << 20, 'x')),
       "quelmod: /localapi/status: " + std::string(1000, 'x') + "…",
       "quelmod: " + std::string(1000, 'x') + "…"},
  };
  for (const Case& c : cases) {
    daemon_.SetFault("/localapi/status", c.fault);
    Json status;
    EXPECT_EQ(client_.Do(ctx_, "GET", "/localapi/status", nullptr, &status).message(), c.do_want);
    EXPECT_EQ(client_.DoRaw(ctx_, "GET", "/localapi/status", nullptr, 0, &status).message(),
              c.raw_want);
  }
}

TEST_F(ClientTest, NonJSONAnswerFailsToDecode) {
  daemon_.SetFault("/localapi/prefs", Fault::NotJSON("<html>hi</html>"));
  Json prefs;
  lib::Error err = client_.Do(ctx_, "GET", "/localapi/prefs", nullptr, &prefs);
  EXPECT_THAT(err.message(), StartsWith("quelmod: decoding /localapi/prefs response: "));
  // DoRaw hands the decoder's error back as it is.
  lib::Error raw = client_.DoRaw(ctx_, "GET", "/localapi/prefs", nullptr, 0, &prefs);
  EXPECT_TRUE(raw);
  EXPECT_THAT(err.message(), HasSubstr(raw.message()));
}

TEST_F(ClientTest, AnswersAreCutAt32MiB) {
  // Valid JSON for exactly 32 MiB, junk after it: only a cut body decodes.
  daemon_.SetFault("/localapi/version", Fault::Huge(33 * kMiB, 32 * kMiB));
  lib::Result<std::string> v = client_.Version(ctx_);
  ASSERT_FALSE(v.err) << v.err.message().substr(0, 200);
  EXPECT_EQ(v.value, "huge");

  // A string that never ends is refused long before the cut.
  daemon_.SetFault("/localapi/version", Fault::Huge(33 * kMiB));
  v = client_.Version(ctx_);
  EXPECT_THAT(v.err.message(), StartsWith("quelmod: decoding /localapi/version response: "));
  EXPECT_EQ(daemon_.log().ForPath("/localapi/version").size(), 2u);

  // The connection was abandoned mid-body; the next call still works.
  daemon_.ClearFaults();
  EXPECT_FALSE(client_.Version(ctx_).err);
}

TEST_F(ClientTest, BodyCutOffMidwayIsAReadError) {
  daemon_.SetFault("/localapi/status", Fault::CutMidBody(kMiB));
  Json status;
  lib::Error err = client_.Do(ctx_, "GET", "/localapi/status", nullptr, &status);
  EXPECT_EQ(err.message(), "quelmod: reading /localapi/status response: unexpected EOF");
  EXPECT_FALSE(err.Is(ErrNotRunning()));
}

TEST_F(ClientTest, NotRunning) {
  daemon_.Stop();  // the port is now closed
  const std::string prefix =
      lib::Sprintf("quelmod is not running (socket %s); start it with `quelmod`: ", addr());
  lib::Result<Info> info = client_.Info(ctx_);
  lib::Error raw =
      client_.DoRaw(ctx_, "PUT", "/localapi/file/tasks?name=a&peer=b", nullptr, 0, nullptr);
  auto opened = client_.OpenReceived(ctx_, "notes.txt");
  for (const lib::Error& err : {info.err, raw, opened.err}) {
    EXPECT_TRUE(err.Is(ErrNotRunning()));
    EXPECT_THAT(err.message(), StartsWith(prefix));
    EXPECT_THAT(err.message(), HasSubstr("connection refused"));
  }
  EXPECT_EQ(info.err.message(),
            prefix + lib::Sprintf("Get \"http://%s/localapi/info\": dial tcp %s: connect: "
                                  "connection refused",
                                  addr(), addr()));
  EXPECT_EQ(opened.value, nullptr);
}

TEST_F(ClientTest, HangingDaemonHitsTheDeadline) {
  daemon_.SetFault("/localapi/status", Fault::Hang());
  Json status;
  auto start = std::chrono::steady_clock::now();
  lib::Error err = client_.Do(lib::WithTimeout(ctx_, std::chrono::seconds(2)), "GET",
                              "/localapi/status", nullptr, &status);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(err.message(),
            lib::Sprintf("quelmod did not answer /localapi/status within the deadline (socket %s); "
                         "it is running but busy or wedged: Get \"http://%s/localapi/status\": "
                         "context deadline exceeded",
                         addr(), addr()));
  EXPECT_TRUE(err.Is(lib::ErrDeadlineExceeded()));
  EXPECT_FALSE(err.Is(ErrNotRunning()));
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(4));

  // DoRaw does not tell a wedged daemon from a missing one.
  err = client_.DoRaw(lib::WithTimeout(ctx_, std::chrono::seconds(2)), "GET", "/localapi/status",
                      nullptr, 0, &status);
  EXPECT_TRUE(err.Is(ErrNotRunning()));
  EXPECT_THAT(err.message(),
              StartsWith(lib::Sprintf(
                  "quelmod is not running (socket %s); start it with `quelmod`: ", addr())));
  EXPECT_THAT(err.message(), HasSubstr("context deadline exceeded"));
}

// Like DoRaw, a download does not tell a wedged daemon from a missing one.
TEST_F(ClientTest, OpenReceivedFromAWedgedDaemonIsNotRunning) {
  daemon_.SetFault("/localapi/file/get", Fault::Hang());
  auto opened =
      client_.OpenReceived(lib::WithTimeout(ctx_, std::chrono::milliseconds(300)), "notes.txt");
  EXPECT_TRUE(opened.err.Is(ErrNotRunning()));
  EXPECT_THAT(opened.err.message(),
              StartsWith(lib::Sprintf(
                  "quelmod is not running (socket %s); start it with `quelmod`: ", addr())));
  EXPECT_THAT(opened.err.message(), HasSubstr("context deadline exceeded"));
}

TEST_F(ClientTest, CancellingEndsAWaitingCall) {
  daemon_.SetFault("/localapi/status", Fault::Hang());
  auto [ctx, cancel] = lib::WithCancel(ctx_);
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  lib::Error err = client_.Do(ctx, "GET", "/localapi/status", nullptr, nullptr);
  auto took = std::chrono::steady_clock::now() - start;
  canceller.join();
  EXPECT_TRUE(err.Is(lib::ErrCanceled()));
  EXPECT_THAT(err.message(), StartsWith("quelmod did not answer /localapi/status within the "
                                        "deadline"));
  EXPECT_THAT(err.message(), HasSubstr(": context canceled"));
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(ClientTest, SlowAnswerWithinOrPastTheDeadline) {
  daemon_.SetFault("/localapi/netcheck", Fault::Delay(std::chrono::milliseconds(300)));
  Json report;
  EXPECT_FALSE(client_.Do(lib::WithTimeout(ctx_, std::chrono::seconds(2)), "GET",
                          "/localapi/netcheck", nullptr, &report));
  EXPECT_EQ(report, daemon_.state().netcheck);
  lib::Error err = client_.Do(lib::WithTimeout(ctx_, std::chrono::milliseconds(100)), "GET",
                              "/localapi/netcheck", nullptr, &report);
  EXPECT_TRUE(err.Is(lib::ErrDeadlineExceeded()));
}

TEST_F(ClientTest, UploadsArriveWhole) {
  std::string data(3 * kMiB + 17, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 7);
  struct Case {
    int64_t length;
    std::string transfer_encoding;
    std::string content_length;
  } cases[] = {
      {-1, "chunked", ""},
      {static_cast<int64_t>(data.size()), "", std::to_string(data.size())},
  };
  for (const Case& c : cases) {
    daemon_.log().Clear();
    PieceReader body(data, 1000);
    Json task;
    lib::Error err = client_.DoRaw(ctx_, "PUT", "/localapi/file/tasks?name=a+b.bin&peer=phone",
                                   &body, c.length, &task);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(task["size"], data.size());
    EXPECT_EQ(task["name"], "a b.bin");
    auto sent = daemon_.log().All();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("Transfer-Encoding"), c.transfer_encoding);
    EXPECT_EQ(sent[0].Header("Content-Length"), c.content_length);
    EXPECT_EQ(sent[0].Header("Content-Type"), "");
    EXPECT_TRUE(sent[0].body == data) << "body differs, " << sent[0].body_size << " bytes";
  }
}

TEST_F(ClientTest, UploadShorterThanDeclaredFails) {
  lib::StringReader body("hello");
  lib::Error err =
      client_.DoRaw(ctx_, "PUT", "/localapi/file/tasks?name=a&peer=phone", &body, 10, nullptr);
  EXPECT_TRUE(err.Is(ErrNotRunning()));
  EXPECT_THAT(err.message(), HasSubstr("http: ContentLength=10 with Body length 5"));
}

TEST_F(ClientTest, OpenReceivedStreamsWithFlatMemory) {
  const int64_t size = 128 * kMiB;
  daemon_.WithState([&](auto& s) { s.pattern_files["big.bin"] = size; });
  const int64_t before = MemoryInUse();
  auto opened = client_.OpenReceived(ctx_, "big.bin");
  ASSERT_FALSE(opened.err) << opened.err.message();
  std::vector<char> buf(64 * 1024), want(buf.size());
  int64_t total = 0, peak = before;
  bool same = true;
  for (;;) {
    lib::ReadResult r = opened.value->Read(buf.data(), buf.size());
    ASSERT_FALSE(r.err) << r.err.message();
    quelmo::testing::FillPattern(total, want.data(), r.n);
    same = same && std::memcmp(buf.data(), want.data(), r.n) == 0;
    total += static_cast<int64_t>(r.n);
    if (total % (16 * kMiB) < static_cast<int64_t>(r.n)) peak = std::max(peak, MemoryInUse());
    if (r.eof) break;
  }
  opened.value->Close();
  EXPECT_EQ(total, size);
  EXPECT_TRUE(same);
  EXPECT_LT(peak - before, 32 * kMiB);
  EXPECT_EQ(daemon_.log().ForPath("/localapi/file/get")[0].query, "name=big.bin");
}

TEST_F(ClientTest, OpenReceivedFailures) {
  auto missing = client_.OpenReceived(ctx_, "a b.txt");
  EXPECT_EQ(missing.err.message(), R"(quelmod: file "a b.txt" not found)");
  EXPECT_EQ(missing.value, nullptr);

  daemon_.WithState([&](auto& s) { s.pattern_files["big.bin"] = 8 * kMiB; });
  daemon_.SetFault("/localapi/file/get", Fault::CutMidBody(8 * kMiB));
  auto cut = client_.OpenReceived(ctx_, "big.bin");
  ASSERT_FALSE(cut.err) << cut.err.message();
  std::string got;
  EXPECT_EQ(lib::ReadInto(*cut.value, got).message(), "unexpected EOF");
  EXPECT_EQ(static_cast<int64_t>(got.size()), 4 * kMiB);
}

TEST_F(ClientTest, ClosingADownloadEarlyLeavesTheClientUsable) {
  daemon_.WithState([&](auto& s) { s.pattern_files["big.bin"] = 64 * kMiB; });
  auto opened = client_.OpenReceived(ctx_, "big.bin");
  ASSERT_FALSE(opened.err);
  char buf[4096];
  EXPECT_GT(opened.value->Read(buf, sizeof(buf)).n, 0u);
  opened.value->Close();
  EXPECT_TRUE(opened.value->Read(buf, sizeof(buf)).err);
  lib::Result<std::string> v = client_.Version(ctx_);
  EXPECT_FALSE(v.err) << v.err.message();
}

TEST_F(ClientTest, RemoveReceived) {
  ASSERT_FALSE(client_.RemoveReceived(ctx_, "notes.txt"));
  EXPECT_TRUE(daemon_.state().inbox.empty());
  auto sent = daemon_.log().ForPath("/localapi/file/get");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "DELETE");
  EXPECT_EQ(sent[0].query, "name=notes.txt");
  EXPECT_EQ(sent[0].body_size, 0);
  EXPECT_EQ(client_.RemoveReceived(ctx_, "notes.txt").message(),
            "quelmod: /localapi/file/get?name=notes.txt: file \"notes.txt\" not found");
}

TEST_F(ClientTest, ProxySettingsAreIgnored) {
  struct Restore {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    ~Restore() {
      for (const auto& [name, value] : saved) {
        if (value) {
          setenv(name.c_str(), value->c_str(), 1);
        } else {
          unsetenv(name.c_str());
        }
      }
    }
  } restore;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* old = std::getenv(name);
    restore.saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, "http://127.0.0.1:9", 1);
  }
  lib::Result<std::string> v = client_.Version(ctx_);
  EXPECT_FALSE(v.err) << v.err.message();
  EXPECT_EQ(daemon_.log().ForPath("/localapi/version").size(), 1u);
}

TEST_F(ClientTest, IdleConnectionIsReusedAcrossCopies) {
  Client copy = client_;
  ASSERT_FALSE(client_.Version(ctx_).err);
  ASSERT_FALSE(client_.Info(ctx_).err);
  ASSERT_FALSE(copy.Version(ctx_).err);
  auto reqs = daemon_.log().All();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].remote_port, reqs[0].remote_port);
  EXPECT_EQ(reqs[2].remote_port, reqs[0].remote_port);
}

TEST_F(ClientTest, SharedBetweenThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; i++) {
        Json status;
        if (client_.Do(ctx_, "GET", "/localapi/status", nullptr, &status) ||
            status["BackendState"] != "Running") {
          failures++;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(daemon_.log().All().size(), 160u);
}

}  // namespace
}  // namespace quelmo::ipnserver
