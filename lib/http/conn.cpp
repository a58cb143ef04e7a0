/*
 * Runs one HTTP/1.1 connection with Boost.Beast on a private io_context that Dial and the read and
 * write calls drive to completion on the calling thread. Dial connects; an exchange then calls
 * WriteRequest, ReadHeader and ReadBody in turn, sharing the stream, the read buffer and the
 * parser ReadHeader creates. A failure sets broken_, after which an unfinished body read fails and
 * Reusable is false. Watch brings cancellation into the loop as posted work.
 */
#include "lib/http/conn.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <charconv>
#include <limits>
#include <vector>

#include "lib/format.h"
#include "lib/sys/address.h"

namespace quelmo::lib::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

using sys::ErrorText;
using sys::HostPort;
using sys::SplitHostPort;

std::string EndpointText(const tcp::endpoint& ep) {
  return sys::JoinHostPort(ep.address().to_string(), ep.port());
}

}  // namespace

// Beast reads no more than the buffer's free capacity at a time, and the parser
// empties it as it goes: left at its initial size, a large body would come in
// pieces of a few hundred bytes, each with its own system calls.
Conn::Conn() : stream_(ioc_) { buffer_.reserve(64 * 1024); }

template <class Start>
error_code Conn::Run(const Context& ctx, Start start) {
  // A context that has already ended starts nothing; callers then report the context's own error
  // rather than this code.
  if (ctx.Err()) return asio::error::operation_aborted;
  // The stream fails a pending operation with beast's timeout error at this time; expires_never
  // clears an expiry left by an earlier call.
  if (auto deadline = ctx.Deadline()) {
    stream_.expires_at(*deadline);
  } else {
    stream_.expires_never();
  }
  error_code result;
  start([&result](error_code ec, auto&&...) { result = ec; });
  // run() returns once no work is left and leaves the context stopped, so each call after the
  // first must restart it.
  ioc_.restart();
  ioc_.run();
  return result;
}

Context::Subscription Conn::Watch(const Context& ctx) {
  // Each Watch starts a new generation, so a cancellation still queued from an earlier exchange
  // finds a different number and leaves the current one alone.
  uint64_t generation = ++generation_;
  std::weak_ptr<Conn> weak = weak_from_this();
  // The cancellation may come from any thread; the socket is only touched from
  // the I/O loop, and only while the same exchange is still running.
  return ctx.OnCancel([weak, generation] {
    std::shared_ptr<Conn> c = weak.lock();
    if (!c) return;
    asio::post(c->ioc_, [weak, generation] {
      std::shared_ptr<Conn> c = weak.lock();
      if (!c || c->generation_ != generation) return;
      c->stream_.cancel();
      if (c->resolving_ != nullptr) c->resolving_->cancel();
    });
  });
}

Error Conn::ConnError(const Context& ctx, const error_code& ec, const char* op) {
  // Any failure marks the connection broken; a cancelled or expired context then wins over the
  // socket error it caused.
  broken_ = true;
  if (Error e = ctx.Err()) return e;
  if (ec == beast::error::timeout) return ErrDeadlineExceeded();
  if (ec == bhttp::error::end_of_stream || ec == asio::error::eof) return Error::New("EOF");
  if (ec == bhttp::error::partial_message) return Error::New("unexpected EOF");
  // Parser and other non-system errors carry only their text; system errors also name both
  // endpoints, read with ignored errors because a reset socket may no longer report them.
  if (ec.category() != asio::error::get_system_category()) return Error::New(ErrorText(ec));
  error_code ignored;
  tcp::endpoint local = stream_.socket().local_endpoint(ignored);
  tcp::endpoint remote = stream_.socket().remote_endpoint(ignored);
  return Errorf("%s tcp %s->%s: %s: %s", op, EndpointText(local), EndpointText(remote), op,
                ErrorText(ec));
}

Result<std::shared_ptr<Conn>> Conn::Dial(const Context& ctx, const std::string& address) {
  using R = Result<std::shared_ptr<Conn>>;
  Result<HostPort> hp = SplitHostPort(address);
  if (hp.err) return R{nullptr, Errorf("dial tcp: %w", hp.err)};
  auto c = std::make_shared<Conn>();
  Context::Subscription watch = c->Watch(ctx);

  std::vector<tcp::endpoint> endpoints;
  error_code ec;
  asio::ip::address ip = asio::ip::make_address(hp.value.host, ec);
  uint16_t port = 0;
  const std::string& p = hp.value.port;
  auto [end, perr] = std::from_chars(p.data(), p.data() + p.size(), port);
  // Only a literal IP with an all-digit port skips the resolver; "8080x", a service name, or
  // "70000", which overflows the 16-bit port, go to it.
  if (!ec && perr == std::errc() && end == p.data() + p.size()) {
    endpoints.emplace_back(ip, port);
  } else {
    // A name (or a named port) needs the resolver, which the stream's expiry
    // does not cover: race it against the context's deadline here.
    tcp::resolver resolver(c->ioc_);
    asio::steady_timer timer(c->ioc_);
    bool resolved = false;
    resolver.async_resolve(hp.value.host, p, [&](error_code e, tcp::resolver::results_type r) {
      resolved = true;
      // Cancelling the timer lets run() return as soon as the lookup does, instead of waiting for
      // the deadline.
      timer.cancel();
      ec = e;
      for (const auto& entry : r) endpoints.push_back(entry.endpoint());
    });
    if (auto deadline = ctx.Deadline()) {
      timer.expires_at(*deadline);
      timer.async_wait([&](error_code e) {
        // The wait completes without error only on reaching the deadline; a cancelled wait leaves
        // the lookup alone.
        if (!e && !resolved) resolver.cancel();
      });
    }
    // Watch's posted handler cancels the lookup through this pointer, which is cleared before the
    // resolver on the stack goes away.
    c->resolving_ = &resolver;
    c->ioc_.restart();
    c->ioc_.run();
    c->resolving_ = nullptr;
    if (Error e = ctx.Err()) return R{nullptr, Errorf("dial tcp %s: %w", address, e)};
    if (ec) return R{nullptr, Errorf("dial tcp: lookup %s: %s", hp.value.host, ErrorText(ec))};
  }

  ec = c->Run(ctx, [&](auto done) { c->stream_.async_connect(endpoints, done); });
  if (Error e = ctx.Err()) return R{nullptr, Errorf("dial tcp %s: %w", address, e)};
  if (ec) return R{nullptr, Errorf("dial tcp %s: connect: %s", address, ErrorText(ec))};
  // A request's header and body go out in separate writes: with Nagle's
  // algorithm the body would wait for the peer's delayed acknowledgement.
  c->stream_.socket().set_option(tcp::no_delay(true), ec);
  return R{std::move(c), {}};
}

Error Conn::WriteRequest(const Context& ctx, Request& request, const std::string& host) {
  bhttp::request<bhttp::buffer_body> msg;
  msg.version(11);
  bhttp::verb verb = bhttp::string_to_verb(request.method);
  if (verb == bhttp::verb::unknown) {
    msg.method_string(request.method);
  } else {
    msg.method(verb);
  }
  msg.target(request.target);
  msg.set(bhttp::field::host, host);
  for (const auto& [name, value] : request.header.fields()) msg.insert(name, value);

  const int64_t length = request.content_length;
  const bool has_body = request.body != nullptr && length != 0;
  if (has_body && length < 0) {
    msg.chunked(true);
  } else if (has_body) {
    msg.content_length(static_cast<uint64_t>(length));
  } else if (verb == bhttp::verb::post || verb == bhttp::verb::put || verb == bhttp::verb::patch) {
    msg.content_length(0);  // an empty body is still a body for these
  }
  // With buffer_body, more = true and no data makes the serializer stop after the header and ask
  // for a buffer; more = false with no data lets one write finish a bodiless message.
  msg.body().data = nullptr;
  msg.body().size = 0;
  msg.body().more = has_body;

  bhttp::request_serializer<bhttp::buffer_body> sr(msg);
  error_code ec;
  if (!has_body) {
    ec = Run(ctx, [&](auto done) { bhttp::async_write(stream_, sr, done); });
    return ec ? ConnError(ctx, ec, "write") : Error();
  }
  // From here each async_write sends the current piece and then stops with need_buffer, because
  // more is still true.
  ec = Run(ctx, [&](auto done) { bhttp::async_write_header(stream_, sr, done); });
  if (ec) return ConnError(ctx, ec, "write");

  std::vector<char> buf(64 * 1024);
  int64_t sent = 0;
  for (;;) {
    size_t want = buf.size();
    if (length >= 0) {
      if (sent == length) break;
      // A length of 100000 reads 65536 bytes, then min(65536, 34464) = 34464, then stops at sent
      // == length.
      want = static_cast<size_t>(std::min<int64_t>(want, length - sent));
    }
    ReadResult r = request.body->Read(buf.data(), want);
    if (r.n > 0) {
      msg.body().data = buf.data();
      msg.body().size = r.n;
      msg.body().more = true;
      ec = Run(ctx, [&](auto done) { bhttp::async_write(stream_, sr, done); });
      if (ec && ec != bhttp::error::need_buffer) return ConnError(ctx, ec, "write");
      sent += static_cast<int64_t>(r.n);
    }
    if (r.err) {
      broken_ = true;
      return r.err;
    }
    if (r.eof) break;
  }
  // A reader that ended early leaves the peer waiting for bytes the header promised, so the stream
  // cannot carry another request.
  if (length >= 0 && sent != length) {
    broken_ = true;
    return Errorf("http: ContentLength=%d with Body length %d", length, sent);
  }
  msg.body().data = nullptr;
  msg.body().size = 0;
  msg.body().more = false;
  // more = false with no data ends the message; for a chunked body this writes the last, empty
  // chunk.
  ec = Run(ctx, [&](auto done) { bhttp::async_write(stream_, sr, done); });
  return ec ? ConnError(ctx, ec, "write") : Error();
}

Error Conn::ReadHeader(const Context& ctx, const std::string& method, Response& response) {
  parser_.emplace();
  // Callers cap what they read. (An unset limit misbehaves in this Boost release.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  parser_->header_limit(1 << 20);
  // A HEAD answer may declare a body length with no body after it; skip makes the parser finish at
  // the header.
  if (method == "HEAD") parser_->skip(true);
  error_code ec =
      Run(ctx, [&](auto done) { bhttp::async_read_header(stream_, buffer_, *parser_, done); });
  if (ec) return ConnError(ctx, ec, "read");
  const auto& msg = parser_->get();
  response.status_code = static_cast<int>(msg.result_int());
  response.status = std::to_string(response.status_code);
  // For example "404 Not Found", or just "404" when the server sends no reason.
  if (!msg.reason().empty()) response.status += " " + std::string(msg.reason());
  for (const auto& field : msg) {
    response.header.Add(std::string(field.name_string()), std::string(field.value()));
  }
  return {};
}

ReadResult Conn::ReadBody(const Context& ctx, char* buf, size_t size) {
  if (!parser_ || parser_->is_done()) return {0, true, {}};
  if (broken_) return {0, false, Error::New("use of closed network connection")};
  auto& body = parser_->get().body();
  for (;;) {
    // The parser writes body bytes straight into the caller's buffer and lowers size by each byte
    // it adds: size 4096 left at 1000 gives n = 3096.
    body.data = buf;
    body.size = size;
    error_code ec =
        Run(ctx, [&](auto done) { bhttp::async_read_some(stream_, buffer_, *parser_, done); });
    // need_buffer only says the caller's buffer is full, which is success here.
    if (ec == bhttp::error::need_buffer) ec = {};
    size_t n = size - body.size;
    if (ec) return {n, false, ConnError(ctx, ec, "read")};
    // A read that consumed only framing, such as a chunk-size line, yields no bytes, so loop
    // rather than return 0 without eof.
    if (n > 0 || parser_->is_done()) return {n, parser_->is_done(), {}};
  }
}

bool Conn::Reusable() const {
  return !broken_ && parser_ && parser_->is_done() && parser_->get().keep_alive();
}

bool Conn::Alive() {
  auto& socket = stream_.socket();
  // Bytes already buffered or waiting in the socket belong to no request the next exchange will
  // send, so such a connection is not reused; the peek leaves any byte in place.
  if (broken_ || !socket.is_open() || buffer_.size() > 0) return false;
  error_code ec;
  socket.non_blocking(true, ec);
  if (ec) return false;
  char c;
  socket.receive(asio::buffer(&c, 1), tcp::socket::message_peek, ec);
  error_code ignored;
  socket.non_blocking(false, ignored);
  // Nothing to read and no end of stream: the server still holds it open.
  return ec == asio::error::would_block;
}

}  // namespace quelmo::lib::http
