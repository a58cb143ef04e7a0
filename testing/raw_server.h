// A TCP server on 127.0.0.1 whose answers are written byte by byte by a test:
// for what no well-behaved server sends (interim answers, resets, stalls,
// endless bodies). Each connection runs the script on its own thread.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/duration.h"

namespace quelmo::testing {

class RawConn {
 public:
  explicit RawConn(boost::asio::ip::tcp::socket socket, const std::atomic<bool>& stopping)
      : socket_(std::move(socket)), stopping_(stopping) {}

  // The next request's head and its counted body; "" once the client closed.
  std::string ReadRequest();
  // False once the client is gone.
  bool Write(std::string_view data);
  // Closes with a reset instead of an orderly end.
  void Reset();
  // Waits for d or until the server stops.
  void Stall(lib::Duration d);

 private:
  boost::asio::ip::tcp::socket socket_;
  const std::atomic<bool>& stopping_;
  std::string pending_;
};

class RawServer {
 public:
  using Script = std::function<void(RawConn&, int connection)>;

  explicit RawServer(Script script);
  ~RawServer();

  std::string address() const;
  // Connections accepted so far.
  int connections() const { return accepted_; }

 private:
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Script script_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex mu_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

}  // namespace quelmo::testing
