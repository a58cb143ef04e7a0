/*
 * Checks IdlePool's cap, its newest-first order, expiry by the reaper thread and closing on
 * destruction. FakeConn's destructor counts each close in a shared atomic that every test resets
 * first.
 */
#include "lib/http/idle_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quelmo::lib::http {
namespace {

std::atomic<int> closed{0};

struct FakeConn {
  explicit FakeConn(int id) : id(id) {}
  ~FakeConn() { closed++; }
  int id;
};

TEST(IdlePoolTest, KeepsTheNewestUpToTheCap) {
  closed = 0;
  IdlePool<FakeConn> pool(4, std::chrono::seconds(30));
  for (int id = 1; id <= 5; id++) pool.Put(std::make_shared<FakeConn>(id));
  // Five puts into a cap of four evict id 1, the front of the deque.
  EXPECT_EQ(closed, 1);  // the oldest made room
  EXPECT_EQ(pool.size(), 4u);
  // Take pops from the back, so ids come out newest first.
  for (int want : {5, 4, 3, 2}) {
    std::shared_ptr<FakeConn> c = pool.Take();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id, want);
  }
  EXPECT_EQ(pool.Take(), nullptr);
}

TEST(IdlePoolTest, ClosesConnectionsIdleTooLong) {
  closed = 0;
  IdlePool<FakeConn> pool(4, std::chrono::milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  pool.Put(std::make_shared<FakeConn>(1));
  pool.Put(std::make_shared<FakeConn>(2));
  // Polls for up to 2 s, because expiry depends on the reaper thread waking at 50 ms.
  while (closed < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(closed, 2);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(pool.size(), 0u);
}

TEST(IdlePoolTest, NoRoomMeansNoKeeping) {
  closed = 0;
  IdlePool<FakeConn> pool(0, std::chrono::seconds(30));
  pool.Put(std::make_shared<FakeConn>(1));
  // With max_idle 0, Put returns at once and the connection closes as its last shared_ptr, the
  // argument, goes away.
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(pool.Take(), nullptr);
}

TEST(IdlePoolTest, DestroyingThePoolClosesWhatItHolds) {
  closed = 0;
  {
    IdlePool<FakeConn> pool(4, std::chrono::seconds(30));
    pool.Put(std::make_shared<FakeConn>(1));
  }
  // The destructor stops and joins the reaper, then the deque's destruction releases the held
  // connection.
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace quelmo::lib::http
