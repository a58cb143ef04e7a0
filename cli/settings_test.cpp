/*
 * Tests `quelmo settings` against a fake daemon on a local socket. Each run gets the daemon's
 * address inserted as a flag after the command word, and the daemon's request log is cleared
 * first, so Sent lists only the patches that run posted. All cases share one daemon, so
 * preferences changed by one case carry into the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::DaemonState;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::Outcome;

// The printed values, in their order.
std::string Values(bool incoming, bool dns, bool routes, bool lan, bool remote, bool install) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  return std::string("{\n  \"allowIncoming\": ") + b(incoming) + ",\n  \"acceptDNS\": " + b(dns) +
         ",\n  \"acceptRoutes\": " + b(routes) + ",\n  \"allowLAN\": " + b(lan) +
         ",\n  \"allowRemoteUpdate\": " + b(remote) + ",\n  \"autoInstall\": " + b(install) +
         "\n}\n";
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.Start(0));
    ASSERT_FALSE(dir_.empty());
  }

  Outcome Run(std::vector<std::string> args) {
    // The flag is inserted at index 1, so every args vector must begin with the command word.
    args.insert(args.begin() + 1, "--socket=" + daemon_.address());
    daemon_.log().Clear();
    return quelmo::testing::RunCommand(args);
  }
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = tmp_.Join(name);
    quelmo::testing::WriteText(path, content);
    return path;
  }
  // The patches sent, as their bodies.
  std::vector<std::string> Sent() {
    std::vector<std::string> out;
    for (const auto& r : daemon_.log().ForPath("/localapi/settings")) out.push_back(r.body);
    return out;
  }

  FakeDaemon daemon_;
  quelmo::testing::TempDir tmp_{"settings"};
  const std::string dir_ = tmp_.path();
};

TEST_F(SettingsTest, SwitchesAndRequestFilesChangeOnlyWhatTheyName) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> sent;
    std::string out;
  };
  const std::string lan = File("lan.json", R"({"allowLAN": true, "autoInstall": false})");
  const std::string empty = File("empty.json", " {} ");
  // Order matters because each expected output includes earlier changes. After the fourth case
  // acceptDNS is false and acceptRoutes and allowRemoteUpdate are true, so the lan.json case
  // prints true, false, true, true, true, false. Its --auto-install is dropped because the file
  // replaces the switches. Sent keys follow a fixed order, not the flag order.
  const Case cases[] = {
      {{"settings"}, {}, Values(true, true, false, false, false, false)},
      {{"settings", "--allow-incoming=false"},
       {R"({"allowIncoming":false})"},
       Values(false, true, false, false, false, false)},
      {{"settings", "--allow-incoming"},
       {R"({"allowIncoming":true})"},
       Values(true, true, false, false, false, false)},
      {{"set", "--accept-routes", "--allow-remote-update=true", "--accept-dns=false"},
       {R"({"acceptDNS":false,"acceptRoutes":true,"allowRemoteUpdate":true})"},
       Values(true, false, true, false, true, false)},
      // The file takes the place of the switches.
      {{"settings", "--auto-install", "--request", lan},
       {R"({"allowLAN":true,"autoInstall":false})"},
       Values(true, false, true, true, true, false)},
      {{"settings", "--request=" + empty}, {"{}"}, Values(true, false, true, true, true, false)},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 0) << c.args.back() << ": " << o.err;
    EXPECT_EQ(o.out, c.out) << c.args.back();
    EXPECT_EQ(Sent(), c.sent) << c.args.back();
  }
}

TEST_F(SettingsTest, RefusedRequestsSendNothingAndPrintNothing) {
  const std::string dir = dir_ + "/a-directory";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string link = dir_ + "/link.json";
  // A symbolic link to a valid file is refused like a directory or a device, because only regular
  // files are read.
  ASSERT_EQ(symlink(File("target.json", "{}").c_str(), link.c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Every refusal must happen before a patch is sent. Field names are case sensitive, values must
  // be JSON booleans and the top level must be an object. Duplicate keys and trailing data are
  // rejected, a 4097-byte file is too large, and positional arguments are refused even next to a
  // switch.
  const Case cases[] = {
      {{"settings", "--request", File("case.json", R"({"AllowLAN":true})")},
       "不支持的设置项：AllowLAN"},
      {{"settings", "--request", File("quoted.json", R"({"allowLAN":"true"})")},
       "设置值必须为开关"},
      {{"settings", "--request", File("null.json", "null")}, "设置必须是 JSON 对象"},
      {{"settings", "--request", File("big.json", "{}" + std::string(4095, ' '))}, "设置内容过大"},
      {{"settings", "--request", File("dup.json", R"({"allowLAN":true,"allowLAN":false})")},
       "重复的设置项：allowLAN"},
      {{"settings", "--request", File("trailing.json", "{} {}")},
       "invalid character '{' at offset 3 in JSON input"},
      {{"settings", "--request", link}, "open " + link + ": not a regular file"},
      {{"settings", "--request", dir}, "open " + dir + ": not a regular file"},
      {{"settings", "--request", "/dev/zero"}, "open /dev/zero: not a regular file"},
      {{"settings", "--request", dir_ + "/missing.json"},
       "open " + dir_ + "/missing.json: no such file or directory"},
      {{"settings", "extra", "--auto-install"}, "settings 不接受位置参数"},
      {{"set", "extra"}, "settings 不接受位置参数"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1) << c.args.back();
    EXPECT_EQ(o.err, "quelmo: " + c.err + "\n") << c.args.back();
    EXPECT_EQ(o.out, "") << c.args.back();
    EXPECT_TRUE(Sent().empty()) << c.args.back();
  }
}

TEST_F(SettingsTest, DaemonAnswers) {
  // No preferences yet: a new node's values.
  daemon_.WithState([](DaemonState& s) { s.prefs = nullptr; });
  Outcome o = Run({"settings"});
  EXPECT_EQ(o.out, Values(true, true, false, false, false, false)) << o.err;

  // A 200 reply that carries an error still fails the patch; the message gets the command's prefix
  // and no output is printed.
  daemon_.SetFault("/localapi/settings", Fault::AckError(200, "settings are managed by policy"));
  o = Run({"settings", "--auto-install"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "quelmo: 设置未保存：settings are managed by policy\n");
  EXPECT_EQ(o.out, "");

  // A plain 503 error comes back under the daemon client's own path prefix.
  daemon_.SetFault("/localapi/settings", Fault::PlainError(503, "busy"));
  o = Run({"settings", "--auto-install"});
  EXPECT_EQ(o.err, "quelmo: 设置未保存：quelmod: /localapi/settings: busy\n");

  daemon_.ClearFaults();
  // Preferences the client cannot decode fail at the first read, so no patch is sent even though a
  // switch was given.
  daemon_.WithState([](DaemonState& s) { s.prefs = {{"ShieldsUp", "yes"}}; });
  o = Run({"settings", "--auto-install"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("quelmod: decoding /localapi/prefs response: "), std::string::npos) << o.err;
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace quelmo::cli
