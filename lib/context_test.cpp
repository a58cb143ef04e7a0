/*
 * Tests how contexts end: by their own deadline, by an inherited deadline and by a cancel from
 * another thread, and how OnCancel behaves around a cancel.
 */
#include "lib/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quelmo::lib {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(Context, BackgroundNeverEnds) {
  Context bg = Context::Background();
  EXPECT_FALSE(bg.Deadline().has_value());
  EXPECT_FALSE(bg.Err());
  EXPECT_FALSE(bg.Sleep(milliseconds(1)));
}

TEST(Context, TimeoutEndsSleepAtDeadline) {
  Context ctx = WithTimeout(Context::Background(), milliseconds(50));
  auto start = Clock::now();
  Error e = ctx.Sleep(seconds(10));
  EXPECT_TRUE(e.Is(ErrDeadlineExceeded()));
  EXPECT_EQ(e.message(), "context deadline exceeded");
  // The two-second bound only checks that the sleep ended long before ten seconds.
  EXPECT_LT(Clock::now() - start, seconds(2));
}

TEST(Context, ChildKeepsEarlierParentDeadline) {
  Context parent = WithTimeout(Context::Background(), milliseconds(100));
  Context child = WithTimeout(parent, seconds(60));
  // The 60-second timeout is later than the parent's 100 ms, so the child keeps the parent's
  // deadline.
  EXPECT_EQ(child.Deadline(), parent.Deadline());
}

TEST(Context, CancelReachesChildrenAndWakesSleepers) {
  auto [parent, cancel] = WithCancel(Context::Background());
  Context child = WithTimeout(parent, seconds(60));
  std::atomic<bool> called{false};
  auto sub = child.OnCancel([&] { called = true; });
  // The cancel fires on another thread while the child sleeps, so the wake-up must come through
  // the child's registration with its parent.
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(milliseconds(20));
    c();
  });
  auto start = Clock::now();
  Error e = child.Sleep(seconds(10));
  t.join();
  EXPECT_TRUE(e.Is(ErrCanceled()));
  EXPECT_TRUE(called);
  EXPECT_LT(Clock::now() - start, seconds(2));
  EXPECT_FALSE(Context::Background().Err());  // the parent's parent is untouched
}

TEST(Context, OnCancelAfterCancelRunsAtOnceAndDroppedSubscriptionsDoNot) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  int dropped = 0;
  {
    auto sub = ctx.OnCancel([&] { dropped++; });
  }
  cancel();
  // The subscription was destroyed before the cancel, so its callback was removed and never ran.
  EXPECT_EQ(dropped, 0);
  int late = 0;
  auto sub = ctx.OnCancel([&] { late++; });
  EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace quelmo::lib
