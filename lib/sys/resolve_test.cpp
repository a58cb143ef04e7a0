#include "lib/sys/resolve.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace quelmo::lib::sys {
namespace {

using namespace std::chrono_literals;

TEST(LookupHost, LiteralsAndLocalhost) {
  Result<std::vector<std::string>> r = LookupHost(Context::Background(), "127.0.0.1");
  ASSERT_TRUE(r.err.ok()) << r.err.message();
  EXPECT_EQ(r.value, std::vector<std::string>{"127.0.0.1"});

  r = LookupHost(WithTimeout(Context::Background(), 5s), "localhost");
  ASSERT_TRUE(r.err.ok()) << r.err.message();
  EXPECT_FALSE(r.value.empty());
}

// A label longer than DNS allows fails inside the resolver library, so the
// test sends no query off this machine.
TEST(LookupHost, UnknownNameFailsWithTheName) {
  const std::string name = std::string(64, 'a') + ".invalid";
  Result<std::vector<std::string>> r = LookupHost(WithTimeout(Context::Background(), 10s), name);
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(r.err.message().starts_with("lookup " + name + ": ")) << r.err.message();
}

// A resolver that never answers holds the caller no longer than its deadline
// or cancellation.
TEST(LookupHostWith, BlockedResolverDoesNotOutliveTheContext) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  BlockingLookup blocked = [released](const std::string&) {
    released.wait();
    return Result<std::vector<std::string>>{{"192.0.2.1"}, {}};
  };

  auto start = Clock::now();
  Result<std::vector<std::string>> r =
      LookupHostWith(WithTimeout(Context::Background(), 100ms), "hung.example", blocked);
  EXPECT_LT(Clock::now() - start, 2s);
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(r.err.Is(ErrDeadlineExceeded()));
  EXPECT_EQ(r.err.message(), "lookup hung.example: context deadline exceeded");

  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(50ms);
    cancel();
  });
  r = LookupHostWith(ctx, "hung.example", blocked);
  canceller.join();
  EXPECT_TRUE(r.err.Is(ErrCanceled()));

  release->set_value();  // the abandoned lookups finish on their own
  r = LookupHostWith(Context::Background(), "quick.example", blocked);
  EXPECT_EQ(r.value, std::vector<std::string>{"192.0.2.1"});
}

}  // namespace
}  // namespace quelmo::lib::sys
