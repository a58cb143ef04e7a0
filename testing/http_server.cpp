#include "testing/http_server.h"

#include <chrono>

#include "lib/format.h"

namespace quelmo::testing {

HttpServer::~HttpServer() { Stop(); }

lib::Error HttpServer::Start(int port) {
  if (server_) return lib::Error::New("server already running");
  auto server = std::make_unique<httplib::Server>();
  server->set_keep_alive_max_count(1000);
  server->set_keep_alive_timeout(keep_alive_seconds_);
  // As a real daemon's: an answer's head and body are written apart, and
  // without this the body of a kept-alive connection waits for the client's
  // delayed acknowledgement (some 40 ms an answer on Linux).
  server->set_tcp_nodelay(true);
  Route(*server);
  if (port == 0) {
    port = server->bind_to_any_port("127.0.0.1");
    if (port < 0) return lib::Error::New("cannot bind 127.0.0.1");
  } else if (!server->bind_to_port("127.0.0.1", port)) {
    return lib::Errorf("cannot bind 127.0.0.1:%d", port);
  }
  port_ = port;
  server_ = std::move(server);
  thread_ = std::thread([s = server_.get()] { s->listen_after_bind(); });
  // A stop that came before the loop runs would be lost, so wait for it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return lib::Error::New("server did not start serving");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

void HttpServer::Stop() {
  if (!server_) return;
  Stopping();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string HttpServer::address() const { return lib::Sprintf("127.0.0.1:%d", port_); }

}  // namespace quelmo::testing
