// One kept-alive TCP connection of the plain transport. Every operation runs the
// connection's own I/O loop on the calling thread, bounded by the caller's
// context: its deadline becomes the stream's expiry, its cancellation cancels
// the socket. A connection is used by one exchange at a time.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lib/context.h"
#include "lib/error.h"
#include "lib/http/client.h"
#include "lib/io.h"

namespace quelmo::lib::http {

class Conn : public std::enable_shared_from_this<Conn> {
 public:
  // Opens a connection to host:port with no time limit beyond ctx.
  static Result<std::shared_ptr<Conn>> Dial(const Context& ctx, const std::string& address);

  Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Cancels this connection's operations when ctx is cancelled, until the
  // returned token is dropped. Later exchanges on the connection are unaffected.
  [[nodiscard]] Context::Subscription Watch(const Context& ctx);

  // Sends the request line, header and body (counted or chunked).
  Error WriteRequest(const Context& ctx, Request& request, const std::string& host);
  // Reads the status line and header of the answer to `method`.
  Error ReadHeader(const Context& ctx, const std::string& method, Response& response);
  // Reads the next piece of the body; eof once the message is complete.
  ReadResult ReadBody(const Context& ctx, char* buf, size_t size);

  // Some of the answer arrived before the last failure (or success) of ReadHeader.
  bool AnswerStarted() const;

  // The body has been read whole and the server lets the connection stay open.
  bool Reusable() const;
  // An idle connection the server has not closed.
  bool Alive();

 private:
  template <class Start>
  boost::system::error_code Run(const Context& ctx, Start start);
  Error ConnError(const Context& ctx, const boost::system::error_code& ec, const char* op);

  boost::asio::io_context ioc_;
  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::response_parser<boost::beast::http::buffer_body>> parser_;
  boost::asio::ip::tcp::resolver* resolving_ = nullptr;  // while Dial looks up a name
  // Kept from the dial: once the peer resets the socket it no longer knows them.
  boost::asio::ip::tcp::endpoint local_;
  boost::asio::ip::tcp::endpoint remote_;
  uint64_t generation_ = 0;  // which exchange a posted cancellation belongs to
  bool broken_ = false;
  bool started_ = false;  // some of the current answer has arrived
};

}  // namespace quelmo::lib::http
