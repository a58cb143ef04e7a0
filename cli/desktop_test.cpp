#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::Outcome;
using quelmo::testing::ReadText;
using quelmo::testing::RunCommand;
using quelmo::testing::TempDir;
using quelmo::testing::WriteText;
using namespace std::chrono_literals;

constexpr char kCancelled[] = "quelmo: 传输已取消；已完成的文件保留，可重新发送未完成项\n";

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_FALSE(daemon_.Start());
    daemon_.transfers().set_duration(0ms);
  }

  // Runs a request; the progress and cancel files sit in the test's directory.
  Outcome Run(const std::string& request) {
    WriteText(dir_.Join("request.json"), request);
    return RunCommand({"desktop", "--socket", daemon_.address(), "--request",
                       dir_.Join("request.json"), "--progress", progress(), "--cancel",
                       dir_.Join("cancel")});
  }

  // A send of files of `size` bytes each to the phone.
  std::string Send(const std::vector<std::string>& names, size_t size) {
    Json req = {{"operation", "send"}, {"peer", "100.64.0.2"}, {"paths", Json::array()}};
    for (const std::string& name : names) {
      WriteText(dir_.Join(name), std::string(size, 'x'));
      req["paths"].push_back(dir_.Join(name));
    }
    return req.dump();
  }

  std::string progress() const { return dir_.Join("progress.json"); }
  Json lastProgress() const { return Json::parse(ReadText(progress())); }

  TempDir dir_{"desktop"};
  FakeDaemon daemon_;
};

TEST_F(DesktopTest, SendReportsProgressUntilDone) {
  Outcome o = Run(Send({"a.bin", "b.bin"}, 100000));
  ASSERT_EQ(o.status, 0) << o.err;
  Json result = Json::parse(o.out);
  ASSERT_EQ(result["tasks"].size(), 2u);
  EXPECT_EQ(result["tasks"][1]["name"], "b.bin");
  EXPECT_EQ(lastProgress(), (Json{{"phase", "done"},
                                  {"name", ""},
                                  {"bytes", 200000},
                                  {"total", 200000},
                                  {"index", 2},
                                  {"count", 2},
                                  {"percent", 100}}));
  EXPECT_FALSE(testing::Entries(dir_.path()).contains("progress.json.tmp"));
}

// The marker appears while the second of three files uploads: the request
// ends with the cancel message, the first file stays queued, and the last
// progress report is the second file's.
TEST_F(DesktopTest, CancelMarkerStopsASendMidway) {
  daemon_.SetFault("/localapi/file/tasks", Fault::SlowUpload(20ms));
  std::atomic<bool> done{false};
  std::thread marker([&] {
    while (!done) {
      const std::string p = ReadText(progress());
      if (p.find("\"index\":2") != std::string::npos) {
        WriteText(dir_.Join("cancel"), "");
        return;
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  // 32 pieces of 4 KiB per file, each held 20 ms by the stand-in.
  Outcome o = Run(Send({"a.bin", "b.bin", "c.bin"}, 128 << 10));
  done = true;
  marker.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, kCancelled);
  Json tasks = daemon_.transfers().Tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]["name"], "a.bin");
  EXPECT_EQ(lastProgress()["index"], 2);
  EXPECT_EQ(lastProgress()["name"], "b.bin");
}

// Without a marker the watcher only watches: it creates nothing and the
// result stands.
TEST_F(DesktopTest, SnapshotWithAWatcherAndNoMarker) {
  Outcome o = Run(R"({"operation":"snapshot"})");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Json::parse(o.out)["targets"].size(), 2u);
  EXPECT_FALSE(testing::Entries(dir_.path()).contains("cancel"));
}

TEST_F(DesktopTest, RequestFileLimits) {
  // A request of exactly 512 KiB is read; one byte more is refused.
  const std::string head = R"({"operation":"snapshot","text":")";
  const std::string tail = R"("})";
  std::string exact = head + std::string(524288 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), 524288u);
  EXPECT_EQ(Run(exact).status, 0);

  struct Case {
    std::vector<std::string> args;
    std::string request;
    std::string err;
  };
  const Case cases[] = {
      {{"desktop"}, "", "quelmo: missing desktop request\n"},
      {{"desktop", "--request", dir_.Join("request.json")},
       head + std::string(524289 - head.size() - tail.size(), 'x') + tail,
       "quelmo: desktop request too large\n"},
      {{"desktop", "--request", dir_.Join("request.json")},
       "{\"operation\":",
       "quelmo: invalid desktop request\n"},
  };
  for (const Case& c : cases) {
    WriteText(dir_.Join("request.json"), c.request);
    Outcome o = RunCommand(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
  }
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/file/targets").size() == 1u);
}

}  // namespace
}  // namespace quelmo::cli
