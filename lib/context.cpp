/*
 * Cancellation runs down a tree of shared State nodes through callbacks that each child registers
 * with its parent, while Err looks up the chain through parent pointers. Deadlines are copied into
 * each child as the earliest along the chain and are compared with the clock only when checked.
 * Subscriptions erase their callback when reset or destroyed.
 */
#include "lib/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace quelmo::lib {

// A function-local static gives one identity, so Is can match it across calls.
const Error& ErrCanceled() {
  static const Error e = Error::New("context canceled");
  return e;
}

const Error& ErrDeadlineExceeded() {
  static const Error e = Error::New("context deadline exceeded");
  return e;
}

struct Context::State {
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;  // earliest along the chain
  std::mutex mu;
  std::condition_variable cv;
  bool canceled = false;
  uint64_t next_id = 1;
  std::map<uint64_t, std::function<void()>> callbacks;
  Subscription parent_link;  // keeps this state registered with its parent

  void Cancel() {
    std::map<uint64_t, std::function<void()>> run;
    {
      std::lock_guard<std::mutex> lock(mu);
      // A second Cancel returns here, so callbacks run at most once.
      if (canceled) return;
      canceled = true;
      // Callbacks are taken out under the lock but run after it is released, so a callback may
      // take this or another state's lock, as a child's Cancel does.
      run.swap(callbacks);
    }
    cv.notify_all();
    for (auto& [id, f] : run) f();
  }

  bool CanceledAlongChain() {
    // Locks one state at a time while walking toward the root, so a parent that is cancelled
    // before its callback has reached this child is still seen.
    for (State* s = this; s != nullptr; s = s->parent.get()) {
      std::lock_guard<std::mutex> lock(s->mu);
      if (s->canceled) return true;
    }
    return false;
  }
};

Context::Subscription& Context::Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    Reset();
    state_ = std::move(o.state_);
    id_ = o.id_;
  }
  return *this;
}

Context::Subscription::~Subscription() { Reset(); }

void Context::Subscription::Reset() {
  if (state_) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->callbacks.erase(id_);
  }
  state_.reset();
}

Context Context::Background() {
  static const std::shared_ptr<State> background = std::make_shared<State>();
  return Context(background);
}

std::optional<Clock::time_point> Context::Deadline() const { return state_->deadline; }

Error Context::Err() const {
  if (state_->CanceledAlongChain()) return ErrCanceled();
  if (state_->deadline && Clock::now() >= *state_->deadline) return ErrDeadlineExceeded();
  return {};
}

Error Context::Sleep(Duration d) const {
  Clock::time_point until = AddSaturating(Clock::now(), d);
  if (state_->deadline && *state_->deadline < until) until = *state_->deadline;
  // Wake on a cancellation anywhere up the chain. The waiter is shared because a
  // cancel running on another thread may call back after this sleep has ended.
  struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
  };
  auto w = std::make_shared<Waiter>();
  Subscription sub = OnCancel([w] {
    std::lock_guard<std::mutex> lock(w->m);
    w->woken = true;
    w->cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(w->m);
    // The predicate covers spurious wakeups and a cancel that ran before the wait started.
    w->cv.wait_until(lock, until, [&] { return w->woken; });
  }
  sub = Subscription();
  return Err();
}

Context::Subscription Context::OnCancel(std::function<void()> f) const {
  {
    std::unique_lock<std::mutex> lock(state_->mu);
    if (!state_->canceled) {
      uint64_t id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(f));
      return Subscription(state_, id);
    }
  }
  // When the context is already cancelled, f runs at once, outside the lock, and an empty token is
  // returned.
  f();
  return Subscription();
}

Clock::time_point AddSaturating(Clock::time_point t, Duration d) {
  const auto since = std::chrono::duration_cast<Duration>(t.time_since_epoch());
  // Compared against max minus d instead of summing, so the check cannot overflow; a huge d gives
  // the clock's last point.
  if (d > Duration::zero() && since > Duration::max() - d) return Clock::time_point::max();
  if (d < Duration::zero() && since < Duration::min() - d) return Clock::time_point::min();
  return t + std::chrono::duration_cast<Clock::duration>(d);
}

Context WithDeadline(const Context& parent, Clock::time_point deadline) {
  // The cancel function is dropped; the new context still ends with its parent through the link
  // WithCancel sets up.
  auto [ctx, cancel] = WithCancel(parent);
  if (!ctx.state_->deadline || deadline < *ctx.state_->deadline) ctx.state_->deadline = deadline;
  return ctx;
}

Context WithTimeout(const Context& parent, Duration timeout) {
  return WithDeadline(parent, AddSaturating(Clock::now(), timeout));
}

std::pair<Context, std::function<void()>> WithCancel(const Context& parent) {
  auto s = std::make_shared<Context::State>();
  s->parent = parent.state_;
  s->deadline = parent.state_->deadline;
  std::weak_ptr<Context::State> weak = s;
  // The callback holds the child weakly so the parent's registration does not keep a discarded
  // child alive; parent_link removes it when the child state is destroyed.
  s->parent_link = parent.OnCancel([weak] {
    if (auto child = weak.lock()) child->Cancel();
  });
  return {Context(s), [s] { s->Cancel(); }};
}

}  // namespace quelmo::lib
