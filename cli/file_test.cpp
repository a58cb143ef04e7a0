/*
 * Exercises the `file` subcommands end to end against a test daemon that records every request,
 * can inject faults, and models transfers, inbox, targets and policy. SetUp starts the daemon with
 * transfers that finish at once, and Run prepends the group's --socket so every subcommand reaches
 * it. Puts and AwaitRequests read the daemon's request log. Each test checks exit status, exact
 * stdout and stderr, which requests reached the daemon, and what was or was not written to disk.
 * Some tests run a second thread that changes daemon state or cancels the context at a set point,
 * timed by counting logged requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/context.h"
#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/fifo.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

namespace fs = std::filesystem;
using quelmo::testing::DaemonState;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Json;
using quelmo::testing::Outcome;
using quelmo::testing::ReadText;

// Each test gets a fresh temp dir with an empty out/ subdirectory and its own started daemon.
class FileCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test before anything is created when the temp dir could not be made.
    ASSERT_FALSE(tmp_.path().empty());
    fs::create_directories(dir_ / "out");
    ASSERT_TRUE(daemon_.Start().ok());
    // A zero duration makes every task complete on its first look, so cp's progress follow-up ends
    // at once. Tests that need visible progress raise it again.
    daemon_.transfers().set_duration(std::chrono::milliseconds(0));
  }

  // {"ls"} becomes {"file", "--socket=<daemon address>", "ls"}. The group flag must come before
  // the subcommand. Stdin is empty. Tests that interrupt a run pass a cancelable context instead
  // of Background.
  Outcome Run(std::vector<std::string> args, const lib::Context& ctx = lib::Context::Background()) {
    args.insert(args.begin(), {"file", "--socket=" + daemon_.address()});
    return quelmo::testing::RunCommand(args, "", ctx);
  }

  // Waits (at most ten seconds) until `n` requests to path have come in.
  void AwaitRequests(const std::string& path, size_t n) {
    // On timeout it returns without failing, and the caller's later expectations report the
    // shortfall.
    for (int i = 0; i < 1000 && daemon_.log().ForPath(path).size() < n; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Returns the full path so it can be passed straight to cp.
  std::string Write(const std::string& name, const std::string& bytes) {
    quelmo::testing::WriteText(tmp_.Join(name), bytes);
    return tmp_.Join(name);
  }

  // Replaces the inbox listing and the downloadable bytes together, with each listed size taken
  // from its bytes. Listed and served lengths therefore agree unless a test sets them apart.
  void SetInbox(std::vector<std::pair<std::string, std::string>> items) {
    daemon_.WithState([&](DaemonState& s) {
      s.inbox = Json::array();
      s.files.clear();
      for (const auto& [name, bytes] : items) {
        s.files[name] = bytes;
        s.inbox.push_back({{"name", name},
                           {"size", bytes.size()},
                           {"from", "phone"},
                           {"received", "2026-01-02T03:04:05Z"}});
      }
    });
  }

  // The uploads that reached the queue.
  std::vector<testing::RecordedRequest> Puts() {
    // The tasks path also receives the progress looks that follow an upload, so only PUTs are
    // counted as uploads.
    std::vector<testing::RecordedRequest> puts;
    for (auto& r : daemon_.log().ForPath("/localapi/file/tasks")) {
      if (r.method == "PUT") puts.push_back(std::move(r));
    }
    return puts;
  }

  // tmp_ must be declared before dir_, which is initialised from its path.
  quelmo::testing::TempDir tmp_{"file"};
  const fs::path dir_ = tmp_.path();
  FakeDaemon daemon_;
};

// Every case must fail with status 1 and its exact message before any upload or policy request is
// made.
TEST_F(FileCommandTest, GrammarErrorsSendNothing) {
  const std::string a = Write("a.txt", "a");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Printed both when the device lacks its trailing colon and when no file is given.
  const std::string cp_usage =
      "quelmo: usage: quelmo file cp <file>... <device>:   (note the colon after the device "
      "name)\n";
  // 1048577 KiB is one above the 1048576 KiB that TaskCommands shows being accepted. -1 is
  // rejected as negative.
  const Case cases[] = {
      {{"cp", a, "phone"}, cp_usage},
      {{"cp", "phone:"}, cp_usage},
      {{"cp", a, a, "--name", "x", "phone:"}, "quelmo: --name works with a single file\n"},
      {{"text", "phone"}, "quelmo: usage: quelmo file text <device> <text or link>\n"},
      {{"get"}, "quelmo: usage: quelmo file get <directory>\n"},
      {{"get", a}, "quelmo: " + a + " is not a directory\n"},
      {{"policy", "--limit-kib", "1048577"}, "quelmo: 限速无效\n"},
      {{"policy", "--limit-kib=-1"}, "quelmo: 限速无效\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    // The first argument labels the failing case.
    EXPECT_EQ(o.status, 1) << c.args[0];
    EXPECT_EQ(o.err, c.err) << c.args[0];
  }
  EXPECT_TRUE(Puts().empty());
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/file/policy").empty());
}

// The upload body is the file itself, and cp then follows the task until it reports done.
TEST_F(FileCommandTest, CpStreamsEachFileAndFollowsItsTask) {
  const std::string a = Write("a.txt", "hello");
  const std::string b = Write("b.txt", std::string(70000, 'b'));
  // --name replaces the upload's name in the query. The peer is "phone:" with its colon removed.
  Outcome o = Run({"cp", a, "--name", "renamed.txt", "phone:"});
  ASSERT_EQ(o.status, 0) << o.err;
  auto puts = Puts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].query, "name=renamed.txt&peer=phone");
  EXPECT_EQ(puts[0].body, "hello");
  EXPECT_NE(o.out.find("（Ctrl+C 仅停止查看，传输继续；quelmo file tasks 查看）\n"),
            std::string::npos);
  EXPECT_NE(o.out.find("已完成 · 100% · 5 B/5 B · 0 B/s · 直连 · 剩余 0s\n已发送到 phone\n"),
            std::string::npos)
      << o.out;

  // The first failure ends the run; later files are never opened.
  daemon_.log().Clear();
  // With b, then a missing path, then a: b is uploaded, the missing path fails, and a is never
  // sent, so exactly one PUT is logged.
  o = Run({"cp", b, (dir_ / "missing").string(), a, "phone:"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("missing"), std::string::npos) << o.err;
  puts = Puts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].query, "name=b.txt&peer=phone");
  // The 70000-byte file's size is announced up front as Content-Length.
  EXPECT_EQ(puts[0].Header("Content-Length"), "70000");

  // Only one colon is taken off: the daemon is asked for the device "phone:".
  daemon_.log().Clear();
  // "phone::" loses one trailing colon, so the peer is "phone:", sent as phone%3A. The daemon's
  // error is relayed with both prefixes.
  o = Run({"cp", a, "phone::"});
  EXPECT_EQ(o.err, "quelmo: quelmod: no such peer \"phone:\"\n");
  puts = Puts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].query, "name=a.txt&peer=phone%3A");
}

// A FIFO and a directory must both be refused before any upload or blocking open.
TEST_F(FileCommandTest, CpRefusesWhatIsNotARegularFileAtOnce) {
  // Long enough that a run stuck opening the pipe shows in the time it took.
  const auto patience = std::chrono::seconds(5);
  const std::string fifo = (dir_ / "pipe").string();
  // A FIFO at dir/pipe. A read-only open of it blocks until a writer appears, so a run that opened
  // it would stall.
  testing::Fifo planted(fifo, patience);
  ASSERT_TRUE(planted.ok());
  // Each run must end well under the patience and report the path as not a regular file.
  for (const std::string& source : {fifo, dir_.string()}) {
    const auto start = std::chrono::steady_clock::now();
    Outcome o = Run({"cp", source, "phone:"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, patience) << source;
    EXPECT_EQ(o.status, 1) << source;
    EXPECT_EQ(o.err, "quelmo: " + source + " is not a regular file\n");
  }
  EXPECT_TRUE(Puts().empty());
}

// Cutting the source mid-upload must fail the run, and no task may remain.
TEST_F(FileCommandTest, CpOfAFileThatShrinksSaysSo) {
  // Far more than the connection buffers, sent slowly: the file is cut while
  // its upload is still being read.
  const std::string big = Write("big.bin", std::string(32 << 20, 'b'));
  // The daemon writes arriving bytes under out/, so the cutter thread can see when the upload has
  // started.
  daemon_.WithState([&](DaemonState& s) { s.upload_dir = (dir_ / "out").string(); });
  // The upload is read slowly, so the source can be truncated well before it has all been sent.
  daemon_.SetFault("/localapi/file/tasks",
                   testing::Fault::SlowUpload(std::chrono::milliseconds(1)));
  // Polls for up to ten seconds (1000 × 10 ms) until the arriving copy has bytes, then cuts the
  // source to 1 MiB.
  std::thread cutter([&] {
    const fs::path arriving = dir_ / "out" / "big.bin";
    for (int i = 0; i < 1000; i++) {
      std::error_code ec;
      if (fs::file_size(arriving, ec) > 0 && !ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The source is truncated even if the arriving copy was never seen, so the thread always ends.
    fs::resize_file(big, 1 << 20);
  });
  Outcome o = Run({"cp", big, "phone:"});
  cutter.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: " + big + " changed while it was being sent\n");
  EXPECT_TRUE(daemon_.transfers().Tasks().empty());
}

TEST_F(FileCommandTest, FailedTaskMessageIsTheError) {
  // desk is offline in the stand-in: its task fails.
  Outcome o = Run({"text", "desk:", "see", "you", "at", "5"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: 对方不在线，传输未完成\n");
  auto puts = Puts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, "see you at 5");
  // The generated name is form-encoded, with '+' for its space. It ends in .txt, and text=1 marks
  // the upload as text.
  EXPECT_TRUE(puts[0].query.starts_with("name=%E6%96%87%E5%AD%97+")) << puts[0].query;
  EXPECT_TRUE(puts[0].query.ends_with(".txt&peer=desk&text=1")) << puts[0].query;
}

// Received items go to the first free name, and the inbox is emptied unless --keep is given.
TEST_F(FileCommandTest, GetCopiesUnderFreeNamesAndEmptiesTheInbox) {
  SetInbox({{"report.pdf", "PDF"}, {"notes", "N"}});
  // report.pdf and report (2).pdf already exist, so the next free name is report (3).pdf. The
  // suffix goes before the extension.
  std::ofstream(dir_ / "out" / "report.pdf") << "old";
  std::ofstream(dir_ / "out" / "report (2).pdf") << "old";
  Outcome o = Run({"get", (dir_ / "out").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, (dir_ / "out" / "report (3).pdf").string() + "\n" +
                       (dir_ / "out" / "notes").string() + "\n");
  EXPECT_EQ(ReadText(dir_ / "out" / "report (3).pdf"), "PDF");
  EXPECT_EQ(ReadText(dir_ / "out" / "report.pdf"), "old");
  // Without --keep, each copied item is removed from the inbox.
  EXPECT_TRUE(daemon_.state().inbox.empty());

  o = Run({"get", (dir_ / "out").string()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "the inbox is empty\n");

  SetInbox({{"notes", "again"}});
  // notes now exists from the first run. Having no extension, its copy becomes "notes (2)", and
  // --keep leaves the item listed.
  o = Run({"get", "--keep", (dir_ / "out").string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, (dir_ / "out" / "notes (2)").string() + "\n");
  EXPECT_EQ(daemon_.state().inbox.size(), 1u);
}

TEST_F(FileCommandTest, GetRefusesHostileNamesWritingNothing) {
  // Covers parent traversal, both kinds of separator, dot names, the empty name and a newline.
  // Each must be refused from the listing alone.
  for (const char* name : {"../escape.txt", "a/b", "a\\b", "..", ".", "", "line\nbreak"}) {
    SetInbox({{name, "x"}});
    Outcome o = Run({"get", (dir_ / "out").string()});
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_EQ(o.err, "quelmo: 接收文件名无效\n") << name;
  }
  // No download request is made, out/ stays empty, and nothing lands beside it.
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/file/get").empty());
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
  EXPECT_FALSE(fs::exists(dir_ / "escape.txt"));
}

// A dropped connection and an error reply must both fail cp with no task queued and the source
// intact.
TEST_F(FileCommandTest, CpFaultsEndWithTheirErrorAndQueueNothing) {
  // Far more than the connection buffers: the upload is still being written
  // when the daemon drops it.
  const std::string content(32 << 20, 'b');
  const std::string big = Write("big.bin", content);
  const std::string daemon = daemon_.address();
  // The daemon resets the connection after 1 MiB of the 32 MiB upload, so the client sees a broken
  // pipe while writing.
  daemon_.SetFault("/localapi/file/tasks", testing::Fault::ResetMidUpload(1 << 20));
  Outcome o = Run({"cp", big, "phone:"});
  EXPECT_EQ(o.status, 1);
  // Only the local port of the connection varies.
  const std::string head = "quelmo: quelmod is not running (socket " + daemon +
                           "); start it with `quelmod`: Put \"http://" + daemon +
                           "/localapi/file/tasks?name=big.bin&peer=phone\": write tcp 127.0.0.1:";
  const std::string tail = "->" + daemon + ": write: broken pipe\n";
  ASSERT_TRUE(o.err.starts_with(head) && o.err.ends_with(tail)) << o.err;
  // The text between the fixed head and tail is the local port, which must be all digits.
  const std::string port = o.err.substr(head.size(), o.err.size() - head.size() - tail.size());
  EXPECT_EQ(port.find_first_not_of("0123456789"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");

  // A 500 reply with an error record is reported as the daemon's message.
  daemon_.SetFault("/localapi/file/tasks", testing::Fault::AckError(500, "disk full"));
  o = Run({"cp", big, "phone:"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: quelmod: disk full\n");
  EXPECT_EQ(o.out, "");

  EXPECT_TRUE(daemon_.transfers().Tasks().empty());
  // A failed upload must not change the source file.
  EXPECT_EQ(ReadText(big), content);
}

// Each bad download fails with its own message, leaves out/ empty, and keeps the inbox item.
TEST_F(FileCommandTest, GetFailuresKeepTheInboxItemAndWriteNothing) {
  const std::string out = (dir_ / "out").string();
  const std::string long_name(300, 'n');
  struct Case {
    std::string label;
    std::string name;
    std::string bytes;  // what the daemon sends
    int64_t listed;     // the size the inbox lists
    std::optional<testing::Fault> fault;
    std::string err;
  };
  // Cases: the announced length is shorter than listed; no length with the body closed early; the
  // body is longer than listed; and a 300-character name that fails at the link step onto the
  // destination.
  const Case cases[] = {
      {"a shorter length announced", "short.txt", "abcd", 10, std::nullopt,
       "quelmo: receiving \"short.txt\": got 4 of 10 bytes\n"},
      {"no length, closed early", "short.txt", "abcd", 10, testing::Fault::UnsizedFile(),
       "quelmo: receiving \"short.txt\": got 4 of 10 bytes\n"},
      {"longer than listed", "long.txt", "abcdefgh", 4, std::nullopt,
       "quelmo: receiving \"long.txt\": got more than 4 bytes\n"},
      {"a name too long to create", long_name, "x", 1, std::nullopt,
       "quelmo: link " + (dir_ / "out" / long_name).string() + ": file name too long\n"},
  };
  // Log and faults are reset per case, so each case's requests and fault stand alone.
  for (const Case& c : cases) {
    daemon_.log().Clear();
    daemon_.ClearFaults();
    if (c.fault) daemon_.SetFault("/localapi/file/get", *c.fault);
    daemon_.WithState([&](DaemonState& s) {
      s.files = {{c.name, c.bytes}};
      s.inbox = Json::array({{{"name", c.name},
                              {"size", c.listed},
                              {"from", "phone"},
                              {"received", "2026-01-02T03:04:05Z"}}});
    });
    Outcome o = Run({"get", out});
    EXPECT_EQ(o.status, 1) << c.label;
    EXPECT_EQ(o.err, c.err) << c.label;
    EXPECT_EQ(o.out, "") << c.label;
    EXPECT_TRUE(fs::is_empty(out)) << c.label;
    EXPECT_EQ(daemon_.state().inbox.size(), 1u) << c.label;
    // Only GETs reach the download path, so no case deletes the item from the daemon.
    for (const auto& r : daemon_.log().ForPath("/localapi/file/get")) {
      EXPECT_EQ(r.method, "GET") << c.label << ": the original is never deleted";
    }
  }
  // A received name that begins with a dot is still saved.
  daemon_.ClearFaults();
  // Only the names refused above are rejected; a leading dot alone is allowed.
  SetInbox({{".profile", "p"}});
  Outcome o = Run({"get", out});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(ReadText(dir_ / "out" / ".profile"), "p");
}

// A fault or cancellation must leave no partial file and must not touch an existing file of the
// same name.
TEST_F(FileCommandTest, GetFaultsLeaveNoPartialFileAndOverwriteNothing) {
  daemon_.WithState([](DaemonState& s) {
    s.inbox = Json::array({{{"name", "big.bin"},
                            {"size", 1 << 20},
                            {"from", "phone"},
                            {"received", "2026-01-02T03:04:05Z"}}});
    // The item's 1 MiB body is generated by the daemon from FillPattern, not stored.
    s.pattern_files["big.bin"] = 1 << 20;
  });
  // This existing big.bin must still hold "mine" after every attempt.
  std::ofstream(dir_ / "out" / "big.bin") << "mine";
  struct Case {
    std::string name;
    testing::Fault fault;
    std::string err;
  };
  const Case cases[] = {
      {"cut mid-body", testing::Fault::CutMidBody(1 << 20), "quelmo: unexpected EOF\n"},
      {"500 with an error record", testing::Fault::AckError(500, "disk full"),
       "quelmo: quelmod: disk full\n"},
  };
  for (const Case& c : cases) {
    daemon_.SetFault("/localapi/file/get", c.fault);
    Outcome o = Run({"get", (dir_ / "out").string()});
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err, c.err) << c.name;
    EXPECT_EQ(o.out, "") << c.name;
  }
  // Interrupted during a slow download.
  daemon_.SetFault("/localapi/file/get",
                   testing::Fault::SlowDownload(std::chrono::milliseconds(20)));
  // A cancelable context for interrupting the download part-way.
  auto [ctx, cancel] = lib::WithCancel(lib::Context::Background());
  // Waits for the first download request, lets 100 ms of the slow body arrive, then cancels.
  std::thread interrupter([&, cancel = cancel] {
    AwaitRequests("/localapi/file/get", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  Outcome o = Run({"get", (dir_ / "out").string()}, ctx);
  interrupter.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: context canceled\n");

  // Exactly one entry, big.bin, remains in out/, so the canceled download left no partial file.
  EXPECT_EQ(fs::directory_iterator(dir_ / "out")->path().filename(), "big.bin");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadText(dir_ / "out" / "big.bin"), "mine");
  // The canceled run did not remove the item, so the next run can fetch it.
  EXPECT_EQ(daemon_.state().inbox.size(), 1u);

  // Slow is not broken: the whole item arrives beside the existing one.
  Outcome slow = Run({"get", (dir_ / "out").string()});
  ASSERT_EQ(slow.status, 0) << slow.err;
  // The expected body is the pattern from offset 0 over 1 MiB. It is saved as big (2).bin because
  // big.bin is taken.
  std::string want(1 << 20, '\0');
  testing::FillPattern(0, want.data(), want.size());
  EXPECT_EQ(ReadText(dir_ / "out" / "big (2).bin"), want);
  EXPECT_EQ(ReadText(dir_ / "out" / "big.bin"), "mine");
}

TEST_F(FileCommandTest, LsAndTargets) {
  daemon_.WithState([](DaemonState& s) {
    // Appended to the daemon's starting inbox, which already lists notes.txt. 1536 bytes prints as
    // 1.5 KB, and the preview goes on its own indented line.
    s.inbox.push_back({{"name", "文字 1.txt"},
                       {"size", 1536},
                       {"from", "phone"},
                       {"received", "2026-01-02T03:04:05Z"},
                       {"text", true},
                       {"preview", "https://example.com/x"}});
  });
  Outcome o = Run({"ls"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The expected time is formatted in local time, as the listing does, so the test does not depend
  // on the time zone.
  const std::string when = lib::Time::FromUnix(1767323045).Local().Format("%Y-%m-%d %H:%M");
  EXPECT_EQ(o.out, "notes.txt                             17 B  from phone          " + when +
                       "\n文字 1.txt                            1.5 KB  from phone          " +
                       when + "\n    https://example.com/x\n");
  o = Run({"targets"});
  EXPECT_EQ(o.out,
            "phone                100.64.0.2      android  online\n"
            "desk                 100.64.0.3      windows  offline\n");
  // With no targets, a one-line notice is printed instead of a table.
  daemon_.WithState([](DaemonState& s) { s.targets = Json::array(); });
  EXPECT_EQ(Run({"targets"}).out, "no other devices of this account are in the ovrelnet\n");
}

TEST_F(FileCommandTest, TaskCommands) {
  // An empty task list still prints the header line and a count of 0.
  daemon_.transfers().Replace(Json::array());
  Outcome o = Run({"tasks"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("时间 ")) << o.out;
  EXPECT_TRUE(o.out.ends_with(" · 任务 0\n")) << o.out;

  // Zero or two arguments print the usage to stderr yet exit 0, and send no action request.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"pause"}, {"pause", "a", "b"}}) {
    o = Run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("quelmo file pause <任务编号>"), std::string::npos) << o.err;
  }
  EXPECT_TRUE(daemon_.log().ForPath("/localapi/file/tasks/action").empty());
  // An unknown task id is relayed with the daemon's path prefix.
  o = Run({"cancel", "nope"});
  EXPECT_EQ(o.err, "quelmo: quelmod: /localapi/file/tasks/action: no such task \"nope\"\n");

  // 1048576 KiB × 1024 = 1073741824 bytes per second. wifiOnly is sent as false when not given.
  ASSERT_EQ(Run({"policy", "--limit-kib", "1048576"}).status, 0);
  EXPECT_EQ(daemon_.log().ForPath("/localapi/file/policy")[0].body,
            R"({"wifiOnly":false,"limitBps":1073741824})");
}

// get --wait must poll after an empty look and end once something arrives.
TEST_F(FileCommandTest, GetWaitPollsUntilSomethingArrives) {
  SetInbox({});
  std::thread sender([&] {
    // Waits for the first look, which finds the inbox empty.
    AwaitRequests("/localapi/file/inbox", 1);
    // Well after the first look found nothing, well before the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SetInbox({{"late.txt", "late"}});
  });
  Outcome o = Run({"get", "--wait", (dir_ / "out").string()});
  sender.join();
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, (dir_ / "out" / "late.txt").string() + "\n");
  EXPECT_EQ(ReadText(dir_ / "out" / "late.txt"), "late");
  // Exactly two inbox looks: the empty one, a pause, then the one that found late.txt.
  EXPECT_EQ(daemon_.log().ForPath("/localapi/file/inbox").size(), 2u);

  // Interrupted while waiting: the cancellation ends it, nothing written.
  SetInbox({});
  // The second wait is canceled during the pause after its first empty look.
  auto [ctx, cancel] = lib::WithCancel(lib::Context::Background());
  daemon_.log().Clear();
  std::thread interrupter([&, cancel = cancel] {
    // During the pause after the first empty answer, not mid-request.
    AwaitRequests("/localapi/file/inbox", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    cancel();
  });
  o = Run({"get", "--wait", (dir_ / "out").string()}, ctx);
  interrupter.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: context canceled\n");
  // The cancellation is the run's error, and nothing was printed or written.
  EXPECT_EQ(o.out, "");
}

TEST_F(FileCommandTest, TasksWatchPrintsABlockEachSecondUntilInterrupted) {
  // A 3-second task for 3 MiB, so successive looks see it move from preparing to sending.
  daemon_.transfers().set_duration(std::chrono::milliseconds(3000));
  // targets[0] is the daemon's first target, the one listed as phone.
  daemon_.transfers().Add("clip.mov", daemon_.state().targets[0], 3 << 20, false);
  auto [ctx, cancel] = lib::WithCancel(lib::Context::Background());
  std::thread interrupter([&, cancel = cancel] {
    // The third look starts after two blocks were printed; its answer is
    // printed well within the second that follows, during the pause.
    AwaitRequests("/localapi/file/tasks", 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    cancel();
  });
  Outcome o = Run({"tasks", "--watch"}, ctx);
  interrupter.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: context canceled\n");
  // Every block is a header and the task; the task moved between them.
  std::vector<std::string> blocks;
  // Splits stdout into blocks, each starting at the header marker.
  for (size_t at = o.out.find("时间 "); at != std::string::npos;) {
    size_t next = o.out.find("时间 ", at + 1);
    // For the last block, next is npos, which substr takes as "to the end".
    blocks.push_back(o.out.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  ASSERT_GE(blocks.size(), 2u) << o.out;
  EXPECT_TRUE(o.out.starts_with("时间 ")) << o.out;
  for (const std::string& b : blocks) {
    EXPECT_NE(b.find(" · 任务 1\n"), std::string::npos) << b;
    EXPECT_NE(b.find(" clip.mov\n  phone · "), std::string::npos) << b;
  }
  // The first look saw the task preparing at 0%, and the second saw it sending.
  EXPECT_NE(blocks[0].find("  phone · 准备中 · 0% · "), std::string::npos) << blocks[0];
  EXPECT_NE(blocks[1].find("  phone · 发送中 · "), std::string::npos) << blocks[1];
}

// cp prints a progress line only when it differs from the last one printed.
TEST_F(FileCommandTest, WaitPrintsAProgressLineOnlyWhenItChanges) {
  const std::string a = Write("a.txt", "hello");
  // The task stalls before its first byte: the first two looks at it see the
  // same line, the third may see it done.
  daemon_.transfers().set_duration(std::chrono::hours(1));
  std::thread unstall([&] {
    AwaitRequests("/localapi/file/tasks", 4);  // the upload and three looks
    // From the next look on, the task is done.
    daemon_.transfers().set_duration(std::chrono::milliseconds(0));
  });
  Outcome o = Run({"cp", a, "phone:"});
  unstall.join();
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string id = daemon_.transfers().Tasks()[0]["id"];
  // Only two progress lines appear although at least three looks were made, because the repeated
  // stalled line was not printed again.
  EXPECT_EQ(o.out, "任务 " + id +
                       "（Ctrl+C 仅停止查看，传输继续；quelmo file tasks 查看）\n"
                       "准备中 · 0% · 0 B/5 B · 0 B/s · 中继 · 剩余 计算中\n"
                       "已完成 · 100% · 5 B/5 B · 0 B/s · 直连 · 剩余 0s\n"
                       "已发送到 phone\n");
  EXPECT_EQ(Puts().size(), 1u);
}

}  // namespace
}  // namespace quelmo::cli
