// Every command that shows text from the daemon, the coordination server or a
// peer, run against stand-ins whose every free-text string carries terminal
// controls and a forged line: what reaches either stream must be escaped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/fake_control.h"
#include "testing/fake_daemon.h"
#include "testing/signed_in.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::ControlFault;
using quelmo::testing::DaemonState;
using quelmo::testing::FakeControl;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Json;
using quelmo::testing::Outcome;

// ESC starting a sequence, BEL, CR, a line break that would forge an error
// line, NEL (C1) and a right-to-left override (printable: it stays).
const std::string kHostile = "x\x1b[2J\a\r\nquelmo: forged\u0085\u202e";
// The same as a terminal must receive it.
const std::string kShown = "x\\x1b[2J\\a\\r\\nquelmo: forged\\u0085\u202e";

// Puts ordinary text before the hostile tail; for example, Hostile("1.0") begins with "1.0x".
std::string Hostile(std::string_view prefix) { return std::string(prefix) + kHostile; }

// Starts from the fake's default state and puts hostile text into the free-text fields the
// commands below read. These are version, status, daemon info, netcheck errors, the certificate
// name, serve entries, file targets, ping errors and the inbox.
DaemonState HostileDaemon() {
  DaemonState s = DaemonState::Default();
  s.version = Hostile("1.0");
  s.status["Version"] = Hostile("1.0");
  s.status["Health"] = Json::array({Hostile("health ")});
  s.status["CurrentOvrelnet"] = {{"Name", Hostile("net")}};
  // Each peer keeps its own host name as the prefix and is also marked as an exit node option.
  for (auto& [key, peer] : s.status["Peer"].items()) {
    peer["HostName"] = Hostile(peer.value("HostName", ""));
    peer["OS"] = Hostile("os");
    peer["ExitNodeOption"] = true;
  }
  s.info["Version"] = Hostile("1.0");
  s.info["StateDir"] = Hostile("/var/lib/");
  s.info["ControlURL"] = Hostile("https://control.example/");
  s.info["ProxyAddrs"] = Json::array({Hostile("127.0.0.1:1055")});
  s.netcheck["Errors"] = {{"3", Hostile("no answer ")}};
  s.cert["name"] = Hostile("laptop");
  s.serve = Json::array(
      {{{"port", 443}, {"target", Hostile("http://127.0.0.1:8080/")}, {"name", Hostile("label")}}});
  s.targets[0]["name"] = Hostile("phone");
  s.targets[0]["os"] = Hostile("android");
  s.targets[1]["name"] = Hostile("desk");
  // The ping answer carries an Err, so the ping case exits 1 yet must still show the escaped error
  // on standard output.
  s.pings["100.64.0.2"] = {Json{{"IP", "100.64.0.2"}, {"Err", Hostile("unreachable ")}}};
  // There are two inbox entries: one with a hostile name and sender, and one text file whose
  // preview is hostile.
  s.inbox = Json::array({{{"name", Hostile("notes")},
                          {"size", 5},
                          {"from", Hostile("phone")},
                          {"received", "2026-01-02T03:04:05Z"}},
                         {{"name", "text.txt"},
                          {"size", 5},
                          {"from", "phone"},
                          {"text", true},
                          {"preview", Hostile("hello ")},
                          {"received", "2026-01-02T03:04:05Z"}}});
  return s;
}

// Builds a failed outgoing transfer whose labels put non-ASCII text ahead of the hostile tail.
Json HostileTask() {
  return {{"id", "t1"},
          {"direction", "outgoing"},
          {"name", Hostile("report.pdf")},
          {"peerName", Hostile("phone")},
          {"phase", "failed"},
          {"label", Hostile("失败")},
          {"message", Hostile("传输失败")},
          {"route", {{"kind", "direct"}, {"label", Hostile("直连")}}},
          {"size", 10}};
}

class OutsideTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon_.Start().ok());
    // Transfers take no time, and the message a failing transfer reports is hostile.
    daemon_.transfers().set_duration(std::chrono::milliseconds(0));
    daemon_.transfers().set_failure_message(Hostile("传输失败 "));
    ASSERT_FALSE(control_.Start(0));
    control_.state().AddAccount("alice", "pw");
    // A stored session for alice lets the state-directory commands (services, invite, plan) reach
    // the fake server.
    ASSERT_FALSE(quelmo::testing::StoreSignedInSession(control_, dir_.path(), "alice", "pw"));
    // Each of these server paths answers 200 with a fixed body whose free-text fields are hostile.
    control_.SetFault("/api/services",
                      ControlFault::Answer(200, Json::array({{
                                                                {"name", Hostile("wiki")},
                                                                {"device", Hostile("nas")},
                                                                {"online", true},
                                                                {"url", Hostile("https://w/")},
                                                            }})
                                                    .dump()));
    control_.SetFault(
        "/api/invites",
        ControlFault::Answer(
            200,
            Json{{"code", Hostile("INV")}, {"note", Hostile("for bob")}, {"createdBy", 1}}.dump()));
    control_.SetFault("/api/plan",
                      ControlFault::Answer(200, Json{{"plan", "personal"},
                                                     {"usage",
                                                      {{"users", 1},
                                                       {"devices", 1},
                                                       {"policyGroups", 0},
                                                       {"userLimit", 1},
                                                       {"deviceLimit", 3},
                                                       {"policyGroupLimit", 1},
                                                       {"upgradeURL", Hostile("https://up/")}}}}
                                                    .dump()));
  }

  FakeDaemon daemon_{HostileDaemon()};
  FakeControl control_;
  quelmo::testing::TempDir dir_;
};

TEST_F(OutsideTextTest, EveryCommandEscapesWhatItShows) {
  const std::string sock = "--socket=" + daemon_.address();
  const std::string statedir = "--statedir=" + dir_.path();
  const std::string source = dir_.path() + "/send.txt";
  std::ofstream(source) << "hello";

  enum Stream { kOut, kErr };
  // Describes one command run: its arguments, the stream that must show the escaped text, whether
  // it should exit 1, and an optional step run before it.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Stream shown_on;  // where the hostile text must appear, escaped
    bool failed = false;
    std::function<void()> before = nullptr;
  };
  auto failed_task = [this] { daemon_.transfers().Replace(Json::array({HostileTask()})); };
  // Failing cases show the text either on standard error or, for ping, in the attempt lines on
  // standard output.
  const Case cases[] = {
      {"status", {"status", sock}, kOut},
      {"version", {"version", sock}, kOut},
      {"file ls", {"file", sock, "ls"}, kOut},
      {"file targets", {"file", sock, "targets"}, kOut},
      {"file cp progress", {"file", sock, "cp", source, Hostile("phone") + ":"}, kOut},
      {"file cp to an offline device",
       {"file", sock, "cp", source, Hostile("desk") + ":"},
       kErr,
       true},
      {"exit-node", {"exit-node", sock}, kOut},
      {"proxy", {"proxy", sock}, kOut},
      {"proxy at another address", {"proxy", sock, "--addr=127.0.0.1:9"}, kErr, true},
      {"serve status", {"serve", "status", sock}, kOut},
      {"cert",
       {"cert", sock, "--cert-file=" + dir_.Join("c.crt"), "--key-file=" + dir_.Join("c.key")},
       kOut},
      {"ping", {"ping", sock, "--count=1", "100.64.0.2"}, kOut, true},
      {"netcheck", {"netcheck", sock}, kOut},
      {"bug-report", {"bug-report", sock}, kOut},
      {"diagnose", {"diagnose", sock, "--timeout=5s"}, kOut},
      {"services", {"services", statedir}, kOut},
      {"invite", {"invite", statedir, "--note=for bob"}, kOut},
      {"plan", {"plan", statedir}, kOut},
      // The queue answers with this fixed list from here on.
      {"file tasks", {"file", sock, "tasks"}, kOut, false, failed_task},
  };
  // The cases run in order against the same daemon and server.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    const Outcome o = quelmo::testing::RunCommand(c.args);
    EXPECT_EQ(o.status, c.failed ? 1 : 0) << o.out << o.err;
    // Neither stream may hold a raw ESC, BEL, CR or NEL, nor a line that begins with the forged
    // error text.
    for (const std::string* stream : {&o.out, &o.err}) {
      for (const char* raw : {"\x1b", "\a", "\r", "\u0085"}) {
        EXPECT_EQ(stream->find(raw), std::string::npos) << *stream;
      }
      EXPECT_EQ(stream->find("\nquelmo: forged"), std::string::npos) << *stream;
    }
    // The escaped form must appear whole on the stream the case names, which shows the text was
    // escaped rather than dropped.
    EXPECT_NE((c.shown_on == kOut ? o.out : o.err).find(kShown), std::string::npos)
        << "out:\n"
        << o.out << "err:\n"
        << o.err;
    // A successful run that shows the text on standard output must leave standard error empty.
    if (c.shown_on == kOut && !c.failed) {
      EXPECT_EQ(o.err, "");
    }
  }
}

}  // namespace
}  // namespace quelmo::cli
