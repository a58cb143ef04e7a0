/*
 * Tests Dial against loopback listeners: one successful connect and close, then a table of
 * failures. Each failure is checked for a null connection and the leading text of its message, and
 * the context failures also for the cause they wrap.
 */
#include "lib/sys/dial.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <string>

#include "lib/format.h"

namespace quelmo::lib::sys {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ::testing::StartsWith;

// A listening socket on 127.0.0.1; the kernel completes connections to it
// without anyone accepting them.
class Listener {
 public:
  // Binding port 0 lets the kernel pick a free port, which port() reads back.
  Listener() : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}
  int port() const { return acceptor_.local_endpoint().port(); }
  void Close() { acceptor_.close(); }

 private:
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
};

TEST(DialTest, ConnectsAndCloses) {
  Listener l;
  Result<std::unique_ptr<Conn>> c =
      Dial(WithTimeout(Context::Background(), std::chrono::seconds(2)), "tcp",
           Sprintf("127.0.0.1:%d", l.port()));
  ASSERT_FALSE(c.err) << c.err.message();
  EXPECT_FALSE(c.value->Close());
}

TEST(DialTest, Failures) {
  Listener closed;
  const std::string refused = Sprintf("127.0.0.1:%d", closed.port());
  // The port is noted before this listener is closed, so a dial to it is refused.
  closed.Close();
  Listener open;
  const std::string listening = Sprintf("127.0.0.1:%d", open.port());
  auto [canceled, cancel] = WithCancel(Context::Background());
  // Canceled before any dial, so Dial stops at its ctx.Err() check, after the address parses but
  // before any lookup.
  cancel();
  // A negative timeout gives a deadline that has already passed.
  const Context expired = WithTimeout(Context::Background(), std::chrono::seconds(-1));

  struct Case {
    const char* name;
    Context ctx;
    std::string network, address, want_prefix;
    const Error* cause;
  };
  const Case cases[] = {
      {"refused", Context::Background(), "tcp", refused,
       "dial tcp " + refused + ": connect: ", nullptr},
      {"canceled", canceled, "tcp", listening, "dial tcp " + listening + ": context canceled",
       &ErrCanceled()},
      {"expired", expired, "tcp", listening,
       "dial tcp " + listening + ": context deadline exceeded", &ErrDeadlineExceeded()},
      {"network", Context::Background(), "udp", listening, "dial udp: unknown network udp",
       nullptr},
      {"no port", Context::Background(), "tcp", "127.0.0.1",
       "dial tcp: address 127.0.0.1: missing port in address", nullptr},
      {"bare v6", Context::Background(), "tcp", "::1:80",
       "dial tcp: address ::1:80: too many colons in address", nullptr},
  };
  for (const Case& c : cases) {
    Result<std::unique_ptr<Conn>> r = Dial(c.ctx, c.network, c.address);
    ASSERT_TRUE(r.err) << c.name;
    EXPECT_EQ(r.value, nullptr) << c.name;
    // Only the prefix is compared because the platform's wording of the reason follows it, as in
    // the refused case.
    EXPECT_THAT(r.err.message(), StartsWith(c.want_prefix)) << c.name;
    if (c.cause != nullptr) {
      EXPECT_TRUE(r.err.Is(*c.cause)) << c.name;
    }
  }
}

}  // namespace
}  // namespace quelmo::lib::sys
