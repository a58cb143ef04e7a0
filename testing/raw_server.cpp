#include "testing/raw_server.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "lib/format.h"

namespace quelmo::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Calls read_some until pending_ holds "\r\n\r\n"; any read error, including the client closing,
// gives "". A request split over several reads works, and so do two requests arriving in one read,
// because bytes past this request stay in pending_.
std::string RawConn::ReadRequest() {
  boost::system::error_code ec;
  char buf[4096];
  size_t head_end;
  while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
    size_t n = socket_.read_some(asio::buffer(buf), ec);
    if (ec) return "";
    pending_.append(buf, n);
  }
  head_end += 4;
  size_t length = 0;
  std::string lower = pending_.substr(0, head_end);
  // A lowercased copy of the head lets the header name match in any case; 15 is the length of
  // "content-length:", and strtoul skips the spaces after it. Without the header the length stays
  // 0, so the head alone is the whole request.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (size_t at = lower.find("content-length:"); at != std::string::npos) {
    length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
  }
  while (pending_.size() < head_end + length) {
    size_t n = socket_.read_some(asio::buffer(buf), ec);
    if (ec) return "";
    pending_.append(buf, n);
  }
  std::string request = pending_.substr(0, head_end + length);
  pending_.erase(0, head_end + length);
  return request;
}

bool RawConn::Write(std::string_view data) {
  boost::system::error_code ec;
  asio::write(socket_, asio::buffer(data.data(), data.size()), ec);
  return !ec;
}

void RawConn::Reset() {
  boost::system::error_code ec;
  // Linger on with a zero timeout makes close send a reset instead of a FIN; errors are ignored
  // because the peer may already be gone.
  socket_.set_option(asio::socket_base::linger(true, 0), ec);
  socket_.close(ec);
}

void RawConn::Stall(lib::Duration d) {
  auto until = std::chrono::steady_clock::now() + d;
  // Polls every 10 ms, so a stopping server ends a stall within about that long instead of after
  // the whole of d.
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

RawServer::RawServer(Script script)
    : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      script_(std::move(script)) {
  accept_thread_ = std::thread([this] {
    for (;;) {
      tcp::socket socket(ioc_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) return;
      // Indexes start at 0 in accept order and are fixed before the script thread starts, so each
      // script sees its own index.
      const int n = accepted_++;
      // threads_ is appended only here; the destructor reads it only after joining this thread.
      std::lock_guard<std::mutex> lock(mu_);
      threads_.emplace_back([this, n, s = std::move(socket)]() mutable {
        RawConn conn(std::move(s), stopping_);
        script_(conn, n);
      });
    }
  });
}

RawServer::~RawServer() {
  stopping_ = true;
  // A connection of our own wakes the blocked accept.
  {
    asio::io_context ioc;
    tcp::socket wake(ioc);
    boost::system::error_code ec;
    wake.connect(acceptor_.local_endpoint(), ec);
  }
  // Joining the script threads waits for every script to return; Stall returning on stopping_ lets
  // stalled scripts finish here.
  accept_thread_.join();
  for (std::thread& t : threads_) t.join();
}

std::string RawServer::address() const {
  return lib::Sprintf("127.0.0.1:%d", acceptor_.local_endpoint().port());
}

}  // namespace quelmo::testing
