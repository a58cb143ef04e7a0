// An HTTP server on 127.0.0.1 run on its own thread, the base of the stand-ins.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "lib/error.h"

namespace quelmo::testing {

class HttpServer {
 public:
  HttpServer() = default;
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  virtual ~HttpServer();

  // Listens on 127.0.0.1:port (0 picks a free port) and serves until Stop.
  lib::Error Start(int port = 0);
  // Closes the port; a later Start may open it again.
  void Stop();

  // How long an idle kept-alive connection stays open; set before Start.
  void set_keep_alive_timeout(int seconds) { keep_alive_seconds_ = seconds; }

  bool running() const { return server_ != nullptr; }
  int port() const { return port_; }
  // "127.0.0.1:port"
  std::string address() const;

 protected:
  // Registers the routes on a fresh server before it listens.
  virtual void Route(httplib::Server& server) = 0;
  // Called before the server stops, to release handlers that are waiting.
  virtual void Stopping() {}

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  int keep_alive_seconds_ = 5;
};

}  // namespace quelmo::testing
