/*
 * Resolves host names to address texts without letting a blocking resolver hold the caller past
 * its context. LookupHostWith starts the lookup on a detached thread and then waits on a shared
 * Pending record until either the thread stores a result or the context's cancel callback or
 * deadline ends the wait. The shared_ptr keeps Pending alive for a thread that finishes after the
 * caller has already returned.
 */
#include "lib/sys/resolve.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/format.h"
#include "lib/sys/address.h"

namespace quelmo::lib::sys {
namespace {

namespace asio = boost::asio;

Result<std::vector<std::string>> systemLookup(const std::string& host) {
  using R = Result<std::vector<std::string>>;
  asio::io_context ioc;
  asio::ip::tcp::resolver resolver(ioc);
  boost::system::error_code ec;
  auto results = resolver.resolve(host, "", ec);
  if (ec) return R{{}, Errorf("lookup %s: %s", host, ErrorText(ec))};
  std::vector<std::string> out;
  for (const auto& entry : results) {
    std::string a = entry.endpoint().address().to_string();
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(std::move(a));
  }
  return R{std::move(out), {}};
}

// What the lookup thread hands back; shared so that either side may go first.
struct Pending {
  std::mutex mu;
  std::condition_variable done;
  std::optional<Result<std::vector<std::string>>> result;
  bool canceled = false;
};

}  // namespace

Result<std::vector<std::string>> LookupHostWith(const Context& ctx, std::string_view host,
                                                BlockingLookup lookup) {
  using R = Result<std::vector<std::string>>;
  std::string name(host);
  if (Error e = ctx.Err()) return R{{}, Errorf("lookup %s: %w", name, e)};
  auto p = std::make_shared<Pending>();
  // The thread holds its own copies of p, name and lookup, never touches ctx, and so may safely
  // outlive this call.
  std::thread([p, name, lookup = std::move(lookup)] {
    R r = lookup(name);
    std::lock_guard<std::mutex> lock(p->mu);
    p->result = std::move(r);
    p->done.notify_all();
  }).detach();

  // The callback only sets canceled under the mutex and wakes the waiter; the error text itself
  // comes from ctx.Err() afterwards.
  Context::Subscription sub = ctx.OnCancel([p] {
    std::lock_guard<std::mutex> lock(p->mu);
    p->canceled = true;
    p->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(p->mu);
  auto ready = [&p] { return p->result.has_value() || p->canceled; };
  if (auto deadline = ctx.Deadline()) {
    // Returns once ready holds or the deadline passes; on a timeout nothing is set, so the
    // fall-through below reports ctx's deadline error.
    p->done.wait_until(lock, *deadline, ready);
  } else {
    p->done.wait(lock, ready);
  }
  // A result that has arrived wins even if the context ended at the same time.
  if (p->result) return std::move(*p->result);
  // %w wraps ctx's error, so callers can still match ErrCanceled or ErrDeadlineExceeded.
  return R{{}, Errorf("lookup %s: %w", name, ctx.Err())};
}

Result<std::vector<std::string>> LookupHost(const Context& ctx, std::string_view host) {
  return LookupHostWith(ctx, host, systemLookup);
}

}  // namespace quelmo::lib::sys
