#include "lib/sys/dial.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/format.h"
#include "lib/sys/address.h"

namespace quelmo::lib::sys {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

class TCPConn : public Conn {
 public:
  TCPConn() : ioc_(std::make_shared<asio::io_context>()), socket_(*ioc_) {}

  Error Close() override {
    error_code ec;
    socket_.close(ec);
    return ec ? Error::New(ec.message()) : Error();
  }

  // Shared so that a cancellation arriving from another thread can still stop
  // the loop safely while the connection is being torn down.
  const std::shared_ptr<asio::io_context>& ioc() { return ioc_; }
  tcp::socket& socket() { return socket_; }

 private:
  std::shared_ptr<asio::io_context> ioc_;
  tcp::socket socket_;
};

// The one endpoint of a numeric address, if that is what the host is.
std::optional<tcp::endpoint> Literal(const HostPort& hp) {
  error_code ec;
  asio::ip::address ip = asio::ip::make_address(hp.host, ec);
  if (ec) return std::nullopt;
  return tcp::endpoint(ip, hp.port);
}

}  // namespace

Result<std::unique_ptr<Conn>> Dial(const Context& ctx, std::string_view network,
                                   std::string_view address) {
  using R = Result<std::unique_ptr<Conn>>;
  if (network != "tcp") return R{nullptr, Errorf("dial %s: unknown network %s", network, network)};
  Result<HostPort> hp = SplitHostPort(address);
  if (hp.err) return R{nullptr, Errorf("dial tcp: %w", hp.err)};
  if (Error e = ctx.Err()) return R{nullptr, Errorf("dial tcp %s: %w", address, e)};

  auto c = std::make_unique<TCPConn>();
  asio::io_context& ioc = *c->ioc();
  tcp::resolver resolver(ioc);
  asio::steady_timer timer(ioc);
  error_code lookup_err;
  error_code connect_err;
  // Outlives the loop: the connect operation refers to it while it runs.
  std::vector<tcp::endpoint> endpoints;

  auto connect = [&] {
    asio::async_connect(c->socket(), endpoints, [&](error_code e, const tcp::endpoint&) {
      connect_err = e;
      timer.cancel();
    });
  };
  if (std::optional<tcp::endpoint> ep = Literal(hp.value)) {
    endpoints.push_back(*ep);
    connect();
  } else {
    resolver.async_resolve(hp.value.host, std::to_string(hp.value.port),
                           tcp::resolver::numeric_service,
                           [&](error_code e, tcp::resolver::results_type results) {
                             if (e) {
                               lookup_err = e;
                               timer.cancel();
                               return;
                             }
                             endpoints.assign(results.begin(), results.end());
                             connect();
                           });
  }
  // Whatever is still pending when the deadline passes or ctx is cancelled is
  // abandoned: the stopped loop never runs it, and it goes with the connection.
  if (auto deadline = ctx.Deadline()) {
    timer.expires_at(*deadline);
    timer.async_wait([&ioc](error_code e) {
      if (!e) ioc.stop();
    });
  }
  Context::Subscription cancel = ctx.OnCancel([weak = std::weak_ptr<asio::io_context>(c->ioc())] {
    if (auto loop = weak.lock()) loop->stop();
  });
  ioc.run();

  if (Error e = ctx.Err()) return R{nullptr, Errorf("dial tcp %s: %w", address, e)};
  if (lookup_err) {
    return R{nullptr, Errorf("dial tcp: lookup %s: %s", hp.value.host, ErrorText(lookup_err))};
  }
  if (connect_err) {
    return R{nullptr, Errorf("dial tcp %s: connect: %s", address, ErrorText(connect_err))};
  }
  return R{std::move(c), {}};
}

}  // namespace quelmo::lib::sys
