// Kept-alive connections waiting for their next request: at most `max_idle` of
// them, the most recently used handed out first, and each closed (dropped) once
// it has waited `idle_timeout`. Safe for concurrent use.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "lib/context.h"
#include "lib/duration.h"

namespace quelmo::lib::http {

template <class Conn>
class IdlePool {
 public:
  IdlePool(size_t max_idle, Duration idle_timeout)
      : max_idle_(max_idle), idle_timeout_(idle_timeout) {}
  IdlePool(const IdlePool&) = delete;
  IdlePool& operator=(const IdlePool&) = delete;

  ~IdlePool() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (reaper_.joinable()) reaper_.join();
  }

  // The most recently returned connection, or null.
  std::shared_ptr<Conn> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.empty()) return nullptr;
    std::shared_ptr<Conn> c = std::move(idle_.back().conn);
    idle_.pop_back();
    return c;
  }

  void Put(std::shared_ptr<Conn> c) {
    std::shared_ptr<Conn> evicted;  // closed outside the lock
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (max_idle_ == 0) return;
      if (idle_.size() == max_idle_) {
        evicted = std::move(idle_.front().conn);
        idle_.pop_front();
      }
      idle_.push_back({std::move(c), Clock::now() + idle_timeout_});
      // The reaper runs only once there is something to close.
      if (!reaper_.joinable()) reaper_ = std::thread([this] { Reap(); });
    }
    cv_.notify_all();
  }

  size_t size() {
    std::lock_guard<std::mutex> lock(mu_);
    return idle_.size();
  }

 private:
  struct Idle {
    std::shared_ptr<Conn> conn;
    Clock::time_point expiry;
  };

  void Reap() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
      std::vector<std::shared_ptr<Conn>> expired;
      Clock::time_point now = Clock::now();
      // Entries are in the order they were returned, so expiries only grow.
      while (!idle_.empty() && idle_.front().expiry <= now) {
        expired.push_back(std::move(idle_.front().conn));
        idle_.pop_front();
      }
      if (!expired.empty()) {
        lock.unlock();
        expired.clear();
        lock.lock();
        continue;
      }
      if (idle_.empty()) {
        cv_.wait(lock);
      } else {
        cv_.wait_until(lock, idle_.front().expiry);
      }
    }
  }

  const size_t max_idle_;
  const Duration idle_timeout_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Idle> idle_;  // oldest first
  bool stop_ = false;
  std::thread reaper_;
};

}  // namespace quelmo::lib::http
