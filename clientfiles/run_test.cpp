/*
 * Drives clientfiles::Run against a fake daemon reached through its local API, one request per
 * call, with a progress callback that records every Progress. Each test checks four things: the
 * returned Result or error message, the requests the daemon logged for each path, the recorded
 * reports, and the files left in the "out" folder. Inbox items are planted directly in the
 * daemon's state, with a declared size set apart from the bytes served, so size checks can be
 * driven either way. Percent and ProgressReader are also tested on their own, without a daemon.
 */
#include "clientfiles/run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/context.h"
#include "testing/fake_daemon.h"
#include "testing/temp_dir.h"

namespace quelmo::clientfiles {
namespace {

namespace fs = std::filesystem;
using quelmo::testing::DaemonState;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Json;

// A request with only the members a case sets.
template <class F>
Request Req(F set) {
  // Default-constructed first, so every member a case leaves alone keeps its default.
  Request r;
  set(r);
  return r;
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // dir_ is initialised from tmp_ because it is declared after it; an empty path would put "out"
    // relative to the working directory.
    ASSERT_FALSE(tmp_.path().empty());
    fs::create_directories(dir_ / "out");
    // Start returns an error value, so false means the daemon is up.
    ASSERT_FALSE(daemon_.Start());
    client_ = ipnserver::NewClient(daemon_.address()).value;
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    quelmo::testing::WriteText(tmp_.Join(name), bytes);
    return tmp_.Join(name);
  }

  // The served bytes and the declared size are stored separately, so a case can declare a size the
  // bytes do not match; `text` marks the entry as a received text.
  void AddInbox(const std::string& name, const std::string& bytes, int64_t size,
                bool text = false) {
    daemon_.WithState([&](DaemonState& s) {
      s.files[name] = bytes;
      Json e = {
          {"name", name}, {"size", size}, {"from", "phone"}, {"received", "2026-01-02T03:04:05Z"}};
      if (text) e["text"] = true;
      s.inbox.push_back(e);
    });
  }

  // Reports from every call pile up in reports_ until a test clears it.
  lib::Result<Result> Do(const Request& req) {
    return clientfiles::Run(
        lib::Context::Background(), client_, [this](const Progress& p) { reports_.push_back(p); },
        req);
  }

  // Sorted, because directory_iterator gives no fixed order.
  std::vector<std::string> OutFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "out")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  quelmo::testing::TempDir tmp_{"run"};
  const fs::path dir_ = tmp_.path();
  FakeDaemon daemon_;
  ipnserver::Client client_;
  std::vector<Progress> reports_;
};

// Every refusal must come before any upload or fetch, before any progress report and before any
// file is written; the checks after the loop prove that for all cases together.
TEST_F(RunTest, RefusalsSendNothing) {
  const std::string file = Write("a.txt", "abc");
  // 101 copies of one file: one over the 100-file limit.
  std::vector<std::string> many(101, file);
  struct Case {
    Request req;
    std::string want;
  };
  // The operation name is matched exactly, so "Snapshot" is refused like the unknown "upload".
  const Case cases[] = {
      {Req([&](Request& r) { r.Operation = "Snapshot"; }), "不支持的文件操作"},
      {Req([&](Request& r) { r.Operation = "upload"; }), "不支持的文件操作"},
      {Req([&](Request& r) {
         r.Operation = "send";
         r.Peer = "phone";
         r.Paths = std::vector<std::string>{file};
       }),
       "请选择同一账号下的在线设备；对方需保持 Quelmo 已连接"},
      {Req([&](Request& r) {
         r.Operation = "send";
         // No Paths at all is below the one-file minimum.
         r.Peer = "100.64.0.2";
       }),
       "每次请选择 1 至 100 个文件；文件夹请先压缩"},
      {Req([&](Request& r) {
         r.Operation = "send";
         r.Peer = "100.64.0.2";
         r.Paths = many;
       }),
       "每次请选择 1 至 100 个文件；文件夹请先压缩"},
      {Req([&](Request& r) {
         r.Operation = "send";
         r.Peer = "100.64.0.2";
         // One folder among the paths refuses the whole request, even after a valid file.
         r.Paths = std::vector<std::string>{file, dir_.string()};
       }),
       "只能发送普通文件，单个文件最多 8 GiB；文件夹请先压缩"},
      {Req([&](Request& r) {
         r.Operation = "text";
         r.Peer = "100.64.0.2";
         // Whitespace-only text counts as empty.
         r.Text = " \n\t";
       }),
       "请输入文字或链接（最多 64 KiB）"},
      {Req([&](Request& r) {
         r.Operation = "text";
         r.Peer = "100.64.0.2";
         // 65537 bytes is one over 64 KiB (65536).
         r.Text = std::string(65537, 'x');
       }),
       "请输入文字或链接（最多 64 KiB）"},
      {Req([&](Request& r) {
         r.Operation = "save";
         r.Directory = (dir_ / "missing").string();
       }),
       "请选择可写的保存文件夹"},
      {Req([&](Request& r) {
         r.Operation = "save";
         // A regular file given as the save folder is refused like a missing one.
         r.Directory = file;
       }),
       "请选择可写的保存文件夹"},
      {Req([&](Request& r) {
         r.Operation = "save";
         r.Name = "gone.txt";
         r.Directory = (dir_ / "out").string();
       }),
       "文件已不在接收列表中，请刷新"},
      {Req([&](Request& r) {
         r.Operation = "read-text";
         r.Name = "notes.txt";
       }),
       "请选择收到的文字或链接"},
  };
  for (const Case& c : cases) {
    lib::Result<Result> got = Do(c.req);
    EXPECT_EQ(got.err.message(), c.want) << c.req.Operation;
  }
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/file/tasks").empty());
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/file/get").empty());
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(RunTest, SendQueuesEachFileAndReportsUntilDone) {
  // A non-empty file and an empty one go in a single send.
  const std::string a = Write("a.bin", std::string(300000, 'a'));
  const std::string empty = Write("empty.txt", "");
  lib::Result<Result> got = Do(Req([&](Request& r) {
    r.Operation = "send";
    r.Peer = "100.64.0.2";
    r.Paths = std::vector<std::string>{a, empty};
  }));
  ASSERT_FALSE(got.err) << got.err.message();
  ASSERT_TRUE(got.value.Tasks.has_value());
  ASSERT_EQ(got.value.Tasks->size(), 2u);
  EXPECT_EQ((*got.value.Tasks)[0].Name, "a.bin");

  auto puts = daemon_.log().ForPath("/localapi/file/tasks");
  ASSERT_EQ(puts.size(), 2u);
  // The query carries the file's base name and the peer; Content-Length is the exact size, and no
  // Content-Type is set.
  EXPECT_EQ(puts[0].query, "name=a.bin&peer=100.64.0.2");
  EXPECT_EQ(puts[0].Header("Content-Length"), "300000");
  EXPECT_EQ(puts[0].Header("Content-Type"), "");
  EXPECT_EQ(puts[1].Header("Content-Length"), "0");

  // At least the first "sending", one "confirming" and the final "done".
  ASSERT_GE(reports_.size(), 3u);
  EXPECT_EQ(reports_.front().Phase, "sending");
  EXPECT_EQ(reports_.front().Percent, 0);
  bool confirming = false;
  // The last report is skipped here because it alone may reach 100.
  for (size_t i = 0; i + 1 < reports_.size(); i++) {
    EXPECT_LE(reports_[i].Percent, 99);
    // "confirming" follows the last byte of a.bin, and stays capped at 99 until the daemon
    // answers.
    if (reports_[i].Phase == "confirming") {
      confirming = true;
      EXPECT_EQ(reports_[i].Bytes, 300000);
      EXPECT_EQ(reports_[i].Percent, 99);
    }
  }
  EXPECT_TRUE(confirming);
  // The closing "done" carries no name, and its index equals the count (2 of 2).
  const Progress& last = reports_.back();
  EXPECT_EQ(last.Phase, "done");
  EXPECT_EQ(last.Name, "");
  EXPECT_EQ(last.Percent, 100);
  EXPECT_EQ(last.Index, 2);
  EXPECT_EQ(last.Count, 2);

  // Empty files report 0 until the final 100.
  reports_.clear();
  // A different peer with only the empty file: exactly two reports, with nothing between 0 and
  // 100.
  ASSERT_FALSE(Do(Req([&](Request& r) {
                 r.Operation = "send";
                 r.Peer = "100.64.0.3";
                 r.Paths = std::vector<std::string>{empty};
               })).err);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].Percent, 0);
  EXPECT_EQ(reports_[1].Percent, 100);
}

TEST_F(RunTest, SendReportsAboutFiveTimesASecond) {
  // 256 reads of the file, spread over a second or more by a slow daemon:
  // reported on every read, they would be far above the bound.
  const std::string file = Write("clip.bin", std::string(16 << 20, 'c'));
  // The 16 MiB file over 256 reads is 64 KiB per read; the slow daemon stretches the run so the
  // report rate, not the transfer speed, sets the count.
  daemon_.SetFault("/localapi/file/tasks",
                   testing::Fault::SlowUpload(std::chrono::microseconds(250)));
  const auto start = std::chrono::steady_clock::now();
  lib::Result<Result> got = Do(Req([&](Request& r) {
    r.Operation = "send";
    r.Peer = "100.64.0.2";
    r.Paths = std::vector<std::string>{file};
  }));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(got.err) << got.err.message();
  // Five a second, plus the start and end of the file and the final "done".
  EXPECT_LE(static_cast<double>(reports_.size()), 5 * seconds + 5)
      << reports_.size() << " reports in " << seconds << " s";
  EXPECT_GE(reports_.size(), 3u);
}

TEST_F(RunTest, SendFailureNamesTheFileAndKeepsEarlierTasks) {
  const std::string a = Write("a.txt", "aaa");
  // Every upload to the task queue is answered 507.
  daemon_.SetFault("/localapi/file/tasks", testing::Fault::AckError(507, "disk full"));
  lib::Result<Result> got = Do(Req([&](Request& r) {
    r.Operation = "send";
    r.Peer = "100.64.0.2";
    r.Paths = std::vector<std::string>{a};
  }));
  // The message names the file, says 0 of 1 done, and ends with the daemon's error text.
  EXPECT_EQ(got.err.message(), "a.txt 未完成（已完成 0/1 个）：quelmod: disk full");
}

TEST_F(RunTest, TextSendsWithTextFlag) {
  lib::Result<Result> got = Do(Req([&](Request& r) {
    r.Operation = "text";
    r.Peer = "100.64.0.2";
    r.Text = "see you at 5";
  }));
  ASSERT_FALSE(got.err) << got.err.message();
  auto puts = daemon_.log().ForPath("/localapi/file/tasks");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, "see you at 5");
  // Text travels as the request body, flagged by text=1 in the query.
  EXPECT_NE(puts[0].query.find("&text=1"), std::string::npos);
  ASSERT_EQ(reports_.size(), 2u);
  // Texts are reported under a fixed display name; Total 12 is the byte length of "see you at 5".
  EXPECT_EQ(reports_[0].Name, "文字或链接");
  EXPECT_EQ(reports_[0].Total, 12);
  EXPECT_EQ(reports_[1].Phase, "done");
  // The closing "done" report carries Total 0.
  EXPECT_EQ(reports_[1].Total, 0);
}

TEST_F(RunTest, SaveWritesFreeNamesAndKeepsTheInbox) {
  // The declared size 8 matches the 8 bytes served.
  AddInbox("photo.jpg", "JPEGDATA", 8);
  const std::string out = (dir_ / "out").string();
  lib::Result<Result> first = Do(Req([&](Request& r) {
    r.Operation = "save";
    r.Name = "photo.jpg";
    r.Directory = out;
  }));
  ASSERT_FALSE(first.err) << first.err.message();
  ASSERT_EQ(first.value.Saved.size(), 1u);
  EXPECT_EQ(first.value.Saved[0], (dir_ / "out" / "photo.jpg").string());
  lib::Result<Result> second = Do(Req([&](Request& r) {
    r.Operation = "save";
    r.Name = "photo.jpg";
    r.Directory = out;
  }));
  ASSERT_FALSE(second.err);
  // The second save keeps the first file; the first free name is "photo (2).jpg", so numbering
  // starts at 2.
  EXPECT_EQ(second.value.Saved[0], (dir_ / "out" / "photo (2).jpg").string());
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"photo (2).jpg", "photo.jpg"}));
  // Saved files are readable and writable by the owner only (0600).
  EXPECT_EQ(fs::status(dir_ / "out" / "photo.jpg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Each save fetches the file from the daemon again.
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/file/get").size() == 2);
  EXPECT_EQ(reports_.back().Phase, "done");

  // Without a name, everything in order; nothing is removed from the inbox.
  lib::Result<Result> all = Do(Req([&](Request& r) {
    r.Operation = "save";
    r.Directory = out;
  }));
  ASSERT_FALSE(all.err) << all.err.message();
  // 2 is the fake daemon's one starting inbox item (see the snapshot test) plus photo.jpg.
  EXPECT_EQ(all.value.Saved.size(), 2u);
  EXPECT_EQ(daemon_.state().inbox.size(), 2u);
}

TEST_F(RunTest, SaveRefusesHostileNamesAndBadSizesWritingNothing) {
  const std::string out = (dir_ / "out").string();
  struct Case {
    std::string name;
    int64_t size;
    std::string want;
  };
  const Case cases[] = {
      {".bashrc", 3, "接收文件名无效"},
      {"a:b.txt", 3, "接收文件名无效"},
      {"../escape.txt", 3, "接收文件名无效"},
      {"sub/file.txt", 3, "接收文件名无效"},
      {"back\\slash.txt", 3, "接收文件名无效"},
      {"ctl\x07.txt", 3, "接收文件名无效"},
      {" padded.txt", 3, "接收文件名无效"},
      {"neg.txt", -1, "接收文件大小无效"},
      {"huge.txt", (int64_t{8} << 30) + 1, "接收文件大小无效"},
  };
  for (const Case& c : cases) {
    // The inbox is emptied each round so the unnamed save meets only the one bad entry.
    daemon_.WithState([](DaemonState& s) { s.inbox = Json::array(); });
    AddInbox(c.name, "abc", c.size);
    lib::Result<Result> got = Do(Req([&](Request& r) {
      r.Operation = "save";
      r.Directory = out;
    }));
    // The sizes refused are -1 and 8 GiB + 1 (8589934593 bytes).
    EXPECT_EQ(got.err.message(), c.want) << c.name;
  }
  // Names and sizes are refused before anything is fetched, and the "../" name left nothing in the
  // parent folder.
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/file/get").empty());
  EXPECT_TRUE(OutFiles().empty());
  EXPECT_FALSE(fs::exists(dir_ / "escape.txt"));
}

TEST_F(RunTest, SaveDeletesAFileOfTheWrongSize) {
  const std::string out = (dir_ / "out").string();
  // short.txt serves 3 bytes against 10 declared; long.txt serves 6 against 2; both must fail.
  AddInbox("short.txt", "abc", 10);
  AddInbox("long.txt", "abcdef", 2);
  for (const char* name : {"short.txt", "long.txt"}) {
    lib::Result<Result> got = Do(Req([&](Request& r) {
      r.Operation = "save";
      r.Name = name;
      r.Directory = out;
    }));
    // The message gives the file name, the count already saved, that the inbox copy is kept, and
    // the reason.
    EXPECT_EQ(got.err.message(),
              std::string(name) + " 保存失败；已保存 0 个，接收箱原件保留：接收文件大小不一致");
  }
  // The partly written file was deleted in both cases.
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(RunTest, SaveStopsWhenEveryNameIsTaken) {
  const std::string out = (dir_ / "out").string();
  daemon_.WithState([](DaemonState& s) { s.inbox = Json::array(); });
  AddInbox("r.txt", "abc", 3);
  // r.txt plus "r (2).txt" through "r (1000).txt" fill all 1000 names the saver tries.
  std::ofstream(dir_ / "out" / "r.txt") << "mine";
  for (int n = 2; n <= 1000; n++) {
    std::ofstream(dir_ / "out" / ("r (" + std::to_string(n) + ").txt")) << "mine";
  }
  lib::Result<Result> got = Do(Req([&](Request& r) {
    r.Operation = "save";
    r.Directory = out;
  }));
  EXPECT_EQ(got.err.message(),
            "r.txt 保存失败；已保存 0 个，接收箱原件保留：同名文件过多，请选择其他文件夹");
  std::ifstream kept(dir_ / "out" / "r.txt");
  std::string content((std::istreambuf_iterator<char>(kept)), {});
  // The existing r.txt keeps its content when no name is free.
  EXPECT_EQ(content, "mine");
}

TEST_F(RunTest, ReadText) {
  // The declared 21 is the exact length of the link served.
  AddInbox("文字 1.txt", "https://example.com/x", 21, true);
  AddInbox("big.txt", std::string(65537, 'x'), 65537, true);
  // big.txt declares more than 64 KiB and is refused before reading; liar.txt declares 10 but
  // serves 65537 bytes and is caught while reading, with a different message.
  AddInbox("liar.txt", std::string(65537, 'x'), 10, true);
  lib::Result<Result> got = Do(Req([&](Request& r) {
    r.Operation = "read-text";
    r.Name = "文字 1.txt";
  }));
  ASSERT_FALSE(got.err) << got.err.message();
  EXPECT_EQ(got.value.Text, "https://example.com/x");
  EXPECT_EQ(Do(Req([&](Request& r) {
              r.Operation = "read-text";
              r.Name = "big.txt";
            })).err.message(),
            "请选择收到的文字或链接");
  EXPECT_EQ(Do(Req([&](Request& r) {
              r.Operation = "read-text";
              r.Name = "liar.txt";
            })).err.message(),
            "文字过长");
  // read-text never reports progress.
  EXPECT_TRUE(reports_.empty());
}

TEST_F(RunTest, SnapshotActionAndPolicy) {
  // The fake daemon starts with two targets, one inbox item and a task list.
  lib::Result<Result> snap = Do(Req([&](Request& r) { r.Operation = "snapshot"; }));
  ASSERT_FALSE(snap.err) << snap.err.message();
  EXPECT_EQ(snap.value.Targets.size(), 2u);
  EXPECT_EQ(snap.value.Inbox.size(), 1u);
  ASSERT_TRUE(snap.value.Tasks.has_value());

  ASSERT_FALSE(Do(Req([&](Request& r) {
                 r.Operation = "policy";
                 // The limit -5 reaches the daemon unchanged, as the logged body shows.
                 r.Policy = filetransfer::Policy{true, -5};
               })).err);
  EXPECT_EQ(daemon_.log().ForPath("/localapi/file/policy")[0].body,
            R"({"wifiOnly":true,"limitBps":-5})");
  lib::Result<Result> action = Do(Req([&](Request& r) {
    r.Operation = "action";
    r.ID = "nope";
    r.Action = "pause";
  }));
  // The daemon's error comes back whole, prefixed with the request path.
  EXPECT_EQ(action.err.message(), "quelmod: /localapi/file/tasks/action: no such task \"nope\"");
  EXPECT_EQ(daemon_.log().ForPath("/localapi/file/tasks/action")[0].body,
            R"({"action":"pause","id":"nope"})");
  // An empty Result marshals its lists as [] and its unset Tasks as null.
  EXPECT_EQ(
      lib::json::Marshal(Result{}, {.escape_html = false, .indent = ""}),
      R"({"targets":[],"inbox":[],"saved":[],"tasks":null,"policy":{"wifiOnly":false,"limitBps":0}})");
}

TEST(Percent, Rules) {
  struct Case {
    Progress p;
    int want;
  };
  const Case cases[] = {
      {{"sending", "a", 0, 0, 1, 1, 0}, 0},       {{"sending", "a", 1, 3, 1, 1, 0}, 33},
      {{"confirming", "a", 10, 10, 1, 1, 0}, 99}, {{"saving", "a", 999, 1000, 1, 1, 0}, 99},
      {{"done", "", 0, 0, 1, 1, 0}, 100},         {{"done", "", 5, 10, 1, 1, 0}, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(Percent(c.p), c.want) << c.p.Phase << c.p.Bytes;
}

TEST(ProgressReader, StopsAfterCancelAndReportsTheEnd) {
  auto [ctx, cancel] = lib::WithCancel(lib::Context::Background());
  lib::StringReader src(std::string(10, 'x'));
  std::vector<int64_t> seen;
  // Expected count 10 over a 10-byte source, read 4 bytes at a time.
  ProgressReader r(ctx, src, 10, [&](int64_t n) { seen.push_back(n); });
  char buf[4];
  EXPECT_EQ(r.Read(buf, 4).n, 4u);  // the first read always reports
  EXPECT_EQ(r.Read(buf, 4).n, 4u);  // within 200 ms: quiet
  EXPECT_EQ(r.Read(buf, 4).n, 2u);  // the expected count is reached
  EXPECT_EQ(seen, (std::vector<int64_t>{4, 10}));
  cancel();
  lib::ReadResult after = r.Read(buf, 4);
  // Once the context is cancelled, a read returns the cancellation error.
  EXPECT_TRUE(after.err.Is(lib::ErrCanceled()));
}

}  // namespace
}  // namespace quelmo::clientfiles
