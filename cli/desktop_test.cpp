/*
 * Runs the desktop command end to end against a fake daemon inside a temporary directory, checking
 * exit status, output, the daemon's request log and which files are left behind. Each test writes
 * a request file and runs the command with the fixture's progress and cancel paths. Request files
 * that are too large, malformed, unsupported or not plain files are refused before any file
 * endpoint is called. A Watcher thread samples the progress file continuously to prove each report
 * replaces it whole. AwaitProgress lets a second thread create the cancel marker at a chosen point
 * of a send or save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/fifo.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::DaemonState;
using quelmo::testing::Entries;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::Outcome;
using quelmo::testing::ReadText;
using quelmo::testing::WriteText;

// Must match kMaxRequest in the command, 512 << 10 = 524288 bytes, or the boundary cases below
// stop testing the boundary.
constexpr size_t kRequestLimit = 512 << 10;
// The error RunDesktop returns when the cancel watcher fired and the run failed, as printed with
// the command's "quelmo: " prefix and newline.
constexpr char kCancelled[] = "quelmo: 传输已取消；已完成的文件保留，可重新发送未完成项\n";

// Every path a run can touch sits in one fresh temporary directory, so Entries(tmp_.path()) lists
// any file a run leaves behind, including a stray progress temporary.
class DesktopCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    std::filesystem::create_directory(tmp_.Join("out"));
    ASSERT_FALSE(daemon_.Start());
    // Zero duration so queued transfers finish at once; tests that need a slow run set a fault on
    // an endpoint instead.
    daemon_.transfers().set_duration(std::chrono::milliseconds(0));
  }

  // Runs one request with the progress and cancel files of this test.
  Outcome Desktop(const std::string& request) {
    // The request file is rewritten before every run, so each case in a loop starts from its own
    // text.
    WriteText(request_, request);
    return testing::RunCommand({"desktop", "--socket=" + daemon_.address(), "--request=" + request_,
                                "--progress=" + progress_, "--cancel=" + cancel_});
  }

  std::string Send(const std::vector<std::string>& paths) {
    // A send request to a fixed peer; dump() gives compact JSON.
    return Json{{"operation", "send"}, {"peer", "100.64.0.2"}, {"paths", paths}}.dump();
  }

  // Every request that reached the file endpoints.
  size_t FileRequests() {
    size_t n = 0;
    // Adding the bool counts one for each logged path under the file endpoints.
    for (const auto& r : daemon_.log().All()) n += r.path.starts_with("/localapi/file/");
    return n;
  }

  // Reads the progress file over and over until `stop`, keeping each distinct
  // content in the order seen.
  class Watcher {
   public:
    // The thread is started in the initializer list, and thread_ is declared after path_, stop_
    // and seen_, so all three are constructed before the thread first reads them.
    explicit Watcher(std::string path)
        : path_(std::move(path)), thread_([this] {
            while (!stop_) Look();
          }) {}
    // The contents seen, up to the one the file holds now; stops watching.
    std::vector<std::string> Stop() {
      // After join, seen_ is touched only by the caller, so it needs no lock.
      stop_ = true;
      thread_.join();
      // One last read catches a report written after the thread's final loop.
      Look();
      return seen_;
    }

   private:
    void Look() {
      std::string now = ReadText(path_);
      // Consecutive identical readings collapse, so seen_ holds each change of content in order.
      if (seen_.empty() || now != seen_.back()) seen_.push_back(std::move(now));
    }

    const std::string path_;
    std::atomic<bool> stop_{false};
    std::vector<std::string> seen_;
    std::thread thread_;
  };

  // The progress file's report once it satisfies `ready` (at most ten seconds).
  template <class F>
  Json AwaitProgress(F ready) {
    // 2000 tries with a 5 ms sleep give roughly ten seconds; a read that is empty or mid-write is
    // discarded by the non-throwing parse instead of ending the test.
    for (int i = 0; i < 2000; i++) {
      Json p = Json::parse(ReadText(progress_), nullptr, false);
      if (!p.is_discarded() && ready(p)) return p;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A null Json matches no expected field, so a caller's check on it fails.
    return nullptr;
  }

  // Declared before the paths below, which are built from it in declaration order.
  testing::TempDir tmp_{"desktop"};
  const std::string request_ = tmp_.Join("request.json");
  const std::string progress_ = tmp_.Join("progress.json");
  const std::string cancel_ = tmp_.Join("cancel");
  FakeDaemon daemon_;
};

TEST_F(DesktopCommandTest, RequestFileRefusalsSendNothing) {
  const std::string snapshot = R"({"operation":"snapshot"})";
  struct Case {
    std::string name, request, err;
  };
  // The snapshot text is 24 bytes, so padding 524288 + 1 - 24 = 524265 spaces makes 524289 bytes,
  // one past the limit.
  const Case cases[] = {
      {"one byte over the limit", snapshot + std::string(kRequestLimit + 1 - snapshot.size(), ' '),
       "quelmo: desktop request too large\n"},
      {"far over the limit", std::string(4 * kRequestLimit, '{'),
       "quelmo: desktop request too large\n"},
      {"not JSON", "{", "quelmo: invalid desktop request\n"},
      {"a list of paths as text", R"({"operation":"send","paths":"a.txt"})",
       "quelmo: invalid desktop request\n"},
      {"capitalised operation", R"({"operation":"Snapshot"})", "quelmo: 不支持的文件操作\n"},
      {"unknown operation", R"({"operation":"delete","name":"notes.txt"})",
       "quelmo: 不支持的文件操作\n"},
  };
  // The last two cases are valid JSON and are refused by the run's operation check rather than by
  // the reader, still before any file endpoint request.
  for (const Case& c : cases) {
    Outcome o = Desktop(c.request);
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err, c.err) << c.name;
    EXPECT_EQ(o.out, "") << c.name;
    EXPECT_EQ(ReadText(request_), c.request) << c.name << ": the request file is only read";
  }
  EXPECT_EQ(FileRequests(), 0u);
  // Refusals leave no progress file or temporary behind.
  EXPECT_EQ(Entries(tmp_.path()), (std::set<std::string>{"out", "request.json"}));

  // Without --request the command fails before reading anything.
  Outcome o = testing::RunCommand({"desktop", "--socket=" + daemon_.address()});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: missing desktop request\n");

  // Exactly at the limit is still a request.
  o = Desktop(snapshot + std::string(kRequestLimit - snapshot.size(), ' '));
  // Exactly 524288 bytes is accepted: the limit is inclusive.
  ASSERT_EQ(o.status, 0) << o.err;
  Json result = Json::parse(o.out);
  EXPECT_EQ(result["targets"].size(), 2u);
  EXPECT_EQ(result["inbox"][0]["name"], "notes.txt");
  // The cancel watcher only watches: without a marker it creates nothing.
  EXPECT_FALSE(Entries(tmp_.path()).contains("cancel"));
}

// A pipe and a directory are both not plain files; patience bounds the planted pipe helper and the
// time check, so a run that blocked opening the pipe would fail the first expectation.
TEST_F(DesktopCommandTest, RequestFilesThatAreNotPlainFilesAreRefusedAtOnce) {
  // Long enough that a run stuck opening the pipe shows in the time it took.
  const auto patience = std::chrono::seconds(5);
  const std::string fifo = tmp_.Join("request.fifo");
  testing::Fifo planted(fifo, patience);
  ASSERT_TRUE(planted.ok());
  for (const std::string& request : {fifo, tmp_.Join("out")}) {
    const auto start = std::chrono::steady_clock::now();
    Outcome o =
        testing::RunCommand({"desktop", "--socket=" + daemon_.address(), "--request=" + request});
    EXPECT_LT(std::chrono::steady_clock::now() - start, patience) << request;
    EXPECT_EQ(o.status, 1) << request;
    EXPECT_EQ(o.err, "quelmo: open " + request + ": not a regular file\n");
  }
  EXPECT_EQ(FileRequests(), 0u);
}

// 16 << 20 = 16777216 bytes.
TEST_F(DesktopCommandTest, SendReplacesTheProgressFileWholeUntilDone) {
  // Far more than the connection buffers, and about a second of upload, so
  // reports follow one another while the file is read.
  const int64_t size = 16 << 20;
  const std::string file = tmp_.Join("clip.bin");
  WriteText(file, std::string(size, 'c'));
  daemon_.SetFault("/localapi/file/tasks", Fault::SlowUpload(std::chrono::microseconds(250)));
  Watcher watcher(progress_);
  Outcome o = Desktop(Send({file}));
  std::vector<std::string> seen = watcher.Stop();
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Json::parse(o.out)["tasks"][0]["name"], "clip.bin");

  // Whenever it was read, the file held one whole report.
  std::vector<Json> reports;
  for (const std::string& text : seen) {
    // Empty readings are skipped only until the first report appears; after that an empty read
    // counts as a torn file.
    if (text.empty() && reports.empty()) continue;  // before the first report
    Json p = Json::parse(text, nullptr, false);
    ASSERT_FALSE(p.is_discarded()) << "a torn report: " << text;
    // Each report is one compact JSON line.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    reports.push_back(p);
  }
  ASSERT_GE(reports.size(), 3u) << "too few reports seen to tell anything";
  // Every report but the last: percent is capped at 99 before done, e.g. bytes 8388608 gives 50
  // and bytes equal to total gives 99 with phase "confirming".
  for (size_t i = 0; i + 1 < reports.size(); i++) {
    const Json& p = reports[i];
    EXPECT_NE(p["phase"], "done") << p;
    const int64_t bytes = p["bytes"], total = p["total"];
    EXPECT_EQ(total, size);
    EXPECT_EQ(p["percent"], std::min<int64_t>(bytes * 100 / total, 99)) << p;
    EXPECT_EQ(p["phase"], bytes == total ? "confirming" : "sending") << p;
  }
  EXPECT_EQ(seen.back(),
            R"({"phase":"done","name":"","bytes":16777216,"total":16777216,"index":1,"count":1,)"
            R"("percent":100})");
  // No progress.json.tmp remains after the last rename.
  EXPECT_EQ(Entries(tmp_.path()),
            (std::set<std::string>{"clip.bin", "out", "progress.json", "request.json"}));
}

// Renaming a file onto a non-empty directory fails, so every report is dropped and its temporary
// removed, yet the send still succeeds.
TEST_F(DesktopCommandTest, AProgressFileThatCannotBeReplacedDoesNotEndTheRequest) {
  // A non-empty directory in the way: every rename fails and its temporary goes.
  std::filesystem::create_directory(progress_);
  WriteText(progress_ + "/keep", "");
  const std::string file = tmp_.Join("a.txt");
  WriteText(file, "abc");
  Outcome o = Desktop(Send({file}));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Json::parse(o.out)["tasks"].size(), 1u);
  EXPECT_EQ(Entries(tmp_.path()),
            (std::set<std::string>{"a.txt", "out", "progress.json", "request.json"}));
}

// Covers a symlink and a pipe planted at the progress temporary: the writer's
// remove-then-exclusive-create must neither write through the link nor block on the pipe.
TEST_F(DesktopCommandTest, WhatIsPlantedAtTheProgressTemporaryIsNeverWrittenThrough) {
  const auto patience = std::chrono::seconds(5);
  const std::string tmp = progress_ + ".tmp";
  const std::string victim = tmp_.Join("victim");
  const std::string file = tmp_.Join("a.txt");
  WriteText(file, "abc");
  struct Case {
    std::string label;
    std::function<bool()> plant;
  };
  std::optional<testing::Fifo> fifo;
  const Case cases[] = {
      {"a link to another file", [&] { return ::symlink(victim.c_str(), tmp.c_str()) == 0; }},
      {"a pipe nobody reads",
       [&] {
         fifo.emplace(tmp, patience);
         return fifo->ok();
       }},
  };
  for (const Case& c : cases) {
    // The victim is reset each case so a change from the previous case cannot hide.
    WriteText(victim, "mine");
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    // Removing the old progress file keeps the previous case's done report from satisfying the
    // check below.
    std::filesystem::remove(progress_);
    ASSERT_TRUE(c.plant()) << c.label;
    const auto start = std::chrono::steady_clock::now();
    Outcome o = Desktop(Send({file}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, patience) << c.label;
    EXPECT_EQ(o.status, 0) << c.label << ": " << o.err;
    EXPECT_EQ(ReadText(victim), "mine") << c.label;
    EXPECT_EQ(testing::Mode(victim) & 0777, 0644u) << c.label;
    EXPECT_EQ(Json::parse(ReadText(progress_), nullptr, false)["phase"], "done") << c.label;
    EXPECT_EQ(Entries(tmp_.path()),
              (std::set<std::string>{"a.txt", "out", "progress.json", "request.json", "victim"}))
        << c.label;
    // Releases the pipe so the next case starts with nothing at the temporary's name.
    fifo.reset();
  }
}

// Three 1 MiB files with a slow upload; the canceller creates the marker once a report names the
// second file, and the command's watcher polls every 100 ms, so cancellation lands while that file
// is in flight.
TEST_F(DesktopCommandTest, CancelMarkerEndsASendDuringItsSecondFile) {
  std::vector<std::string> files;
  for (const char* name : {"one.bin", "two.bin", "three.bin"}) {
    files.push_back(tmp_.Join(name));
    WriteText(files.back(), std::string(1 << 20, 'x'));
  }
  daemon_.SetFault("/localapi/file/tasks", Fault::SlowUpload(std::chrono::milliseconds(2)));
  std::thread canceller([&] {
    Json p = AwaitProgress([](const Json& p) { return p["index"] == 2; });
    EXPECT_EQ(p["name"], "two.bin");
    WriteText(cancel_, "");
  });
  Outcome o = Desktop(Send(files));
  canceller.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, kCancelled);
  EXPECT_EQ(o.out, "");
  // The first file stays queued; the third was never sent.
  Json tasks = daemon_.transfers().Tasks();
  // Only the first file finished queueing; the interrupted second one is not among the daemon's
  // tasks.
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]["name"], "one.bin");
  for (const auto& put : daemon_.log().ForPath("/localapi/file/tasks")) {
    EXPECT_EQ(put.query.find("three.bin"), std::string::npos);
  }
  // Its last report is of the second file (read whole or not yet).
  Json last = Json::parse(ReadText(progress_));
  EXPECT_EQ(last["index"], 2);
  EXPECT_EQ(last["name"], "two.bin");
  EXPECT_TRUE(std::filesystem::exists(cancel_)) << "the marker is only read";
}

// short.txt is listed as 10 bytes but holds 3, long.txt as 2 but holds 6, so the size check must
// catch both a shorter and a longer body.
TEST_F(DesktopCommandTest, FailedSavesLeaveNoPartialFile) {
  const std::string out = tmp_.Join("out");
  auto save = [&](const std::string& name) {
    return Json{{"operation", "save"}, {"name", name}, {"directory", out}}.dump();
  };
  daemon_.WithState([](DaemonState& s) {
    s.files["short.txt"] = "abc";
    s.files["long.txt"] = "abcdef";
    s.pattern_files["video.mp4"] = 8 << 20;
    for (auto [name, size] : {std::pair<const char*, int64_t>{"short.txt", 10},
                              {"long.txt", 2},
                              {"video.mp4", 8 << 20}}) {
      s.inbox.push_back({{"name", name},
                         {"size", size},
                         {"from", "phone"},
                         {"received", "2026-01-02T03:04:05Z"}});
    }
  });
  for (const char* name : {"short.txt", "long.txt"}) {
    Outcome o = Desktop(save(name));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quelmo: " + std::string(name) +
                         " 保存失败；已保存 0 个，接收箱原件保留：接收文件大小不一致\n");
  }
  // Neither failed save leaves a file in the target directory.
  EXPECT_TRUE(Entries(out).empty());

  // Cancelled halfway through a slow download.
  daemon_.SetFault("/localapi/file/get", Fault::SlowDownload(std::chrono::milliseconds(20)));
  std::thread canceller([&] {
    AwaitProgress([](const Json& p) { return p["bytes"] > 0; });
    WriteText(cancel_, "");
  });
  Outcome o = Desktop(save("video.mp4"));
  canceller.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, kCancelled);
  EXPECT_TRUE(Entries(out).empty());
  // A cancelled save removes nothing from the inbox, including the three entries added here.
  EXPECT_EQ(daemon_.state().inbox.size(), 4u);
}

}  // namespace
}  // namespace quelmo::cli
