#include "testing/fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace quelmo::testing {

Fifo::Fifo(std::string path, lib::Duration patience) : path_(std::move(path)) {
  ok_ = ::mkfifo(path_.c_str(), 0600) == 0;
  if (!ok_) return;
  rescuer_ = std::thread([this, patience] {
    std::unique_lock<std::mutex> lock(mu_);
    if (wake_.wait_for(lock, patience, [this] { return done_; })) return;
    lock.unlock();
    Release();
  });
}

Fifo::~Fifo() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
  }
  wake_.notify_all();
  if (rescuer_.joinable()) rescuer_.join();
}

void Fifo::Release() {
  // A reader waiting in open gets the end of the data at once.
  if (int w = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0) ::close(w);
  // A writer waiting in open goes on; its data is read to the end, so that it
  // never writes into a pipe nobody reads.
  int r = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (r < 0) return;
  ::fcntl(r, F_SETFL, ::fcntl(r, F_GETFL) & ~O_NONBLOCK);
  char buf[4096];
  while (::read(r, buf, sizeof(buf)) > 0) {
  }
  ::close(r);
}

FifoReader::FifoReader(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  thread_ = std::thread([this] {
    char buf[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd_, buf, sizeof(buf));
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        received_.append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        // No writer now; one may still come.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  });
}

FifoReader::~FifoReader() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::string FifoReader::Received() {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

}  // namespace quelmo::testing
