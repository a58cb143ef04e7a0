// Deadline and cancellation carried through every wait and I/O: a context ends
// when it is cancelled, when its deadline passes or when its parent ends, and
// every wait on it ends early with Err().
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "lib/duration.h"
#include "lib/error.h"

namespace quelmo::lib {

using Clock = std::chrono::steady_clock;

// "context canceled" and "context deadline exceeded", compared with Is.
const Error& ErrCanceled();
const Error& ErrDeadlineExceeded();

class Context {
 public:
  // The background context: never cancelled, no deadline.
  static Context Background();

  // The earliest deadline of this context and its parents, if any.
  std::optional<Clock::time_point> Deadline() const;

  // Empty while the context is live; ErrCanceled or ErrDeadlineExceeded after.
  Error Err() const;
  bool Done() const { return static_cast<bool>(Err()); }

  // Waits for d, or less when the context ends first; returns Err() then.
  Error Sleep(Duration d) const;

  // Runs f once when the context (or a parent) is cancelled explicitly; a
  // passed deadline is not a cancellation, so waits also bound themselves by
  // Deadline(). The callback is dropped when the returned token is destroyed.
  class Subscription;
  [[nodiscard]] Subscription OnCancel(std::function<void()> f) const;

  struct State;

 private:
  friend Context WithDeadline(const Context&, Clock::time_point);
  friend std::pair<Context, std::function<void()>> WithCancel(const Context&);
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

class Context::Subscription {
 public:
  Subscription() = default;
  Subscription(std::shared_ptr<State> s, uint64_t id) : state_(std::move(s)), id_(id) {}
  Subscription(Subscription&& o) noexcept : state_(std::move(o.state_)), id_(o.id_) {}
  Subscription& operator=(Subscription&& o) noexcept;
  ~Subscription();

 private:
  void Reset();
  std::shared_ptr<State> state_;
  uint64_t id_ = 0;
};

// t + d, held at the clock's last (or first) point instead of overflowing:
// a timeout of the largest duration is a deadline that never comes.
Clock::time_point AddSaturating(Clock::time_point t, Duration d);

Context WithDeadline(const Context& parent, Clock::time_point deadline);
Context WithTimeout(const Context& parent, Duration timeout);
// The second member cancels the new context and everything derived from it.
std::pair<Context, std::function<void()>> WithCancel(const Context& parent);

}  // namespace quelmo::lib
