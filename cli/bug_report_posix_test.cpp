#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "cli/display.h"
#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/temp_dir.h"
#include "version/version.h"

namespace quelmo::cli {
namespace {

constexpr char kHeader[] =
    "--- BEGIN QUELMO BUG REPORT ---\n"
    "# Addresses, states and connectivity data only. Node, machine and disco\n"
    "# keys are redacted (they identify one specific device), the control key is\n"
    "# shown as a short prefix, and private keys and the auth key are not in this\n"
    "# report at all: the state directory is listed without reading any file in\n"
    "# it.\n";
constexpr char kEnd[] = "--- END QUELMO BUG REPORT ---\n";

// The report with its generation time replaced, after checking its form.
std::string WithoutTime(const std::string& out) {
  static const std::regex generated(
      R"(# generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\n)");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(out, m, generated)) << out;
  return m.prefix().str() + "# generated: T\n" + m.suffix().str();
}

TEST(BugReport, DaemonStopped) {
  testing::FakeDaemon closed;
  ASSERT_FALSE(closed.Start());
  const std::string address = closed.address();
  closed.Stop();
  testing::Outcome o = testing::RunCommand({"bug-report", "--socket", address, "--timeout=2s"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // Without a daemon, the client is still made; the first request fails.
  EXPECT_TRUE(WithoutTime(o.out).starts_with(
      std::string(kHeader) + "# generated: T\n\n## version\n" + version::Long() + "\nquelmod: "))
      << o.out;
  EXPECT_TRUE(o.out.ends_with(std::string("## state directory\n") +
                              "unknown: the daemon did not report its state directory\n\n" + kEnd))
      << o.out;
}

TEST(BugReport, ArgumentsAreRefused) {
  testing::Outcome o = testing::RunCommand({"bug-report", "now"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "quelmo: bug-report takes no arguments, got \"now\"\n");
}

// The state directory is listed by name, mode and size; no file is read, so
// a file nobody may read is listed like any other.
TEST(BugReport, StateDirectoryListing) {
  testing::TempDir tmp("bugreport");
  ASSERT_FALSE(tmp.path().empty());
  const std::string& dir = tmp.path();
  testing::WriteText(dir + "/session.json", "{\"Token\":\"secret-token\"}");
  ASSERT_EQ(chmod((dir + "/session.json").c_str(), 0000), 0);
  ASSERT_EQ(mkdir((dir + "/logs").c_str(), 0750), 0);
  ASSERT_EQ(symlink("/nonexistent", (dir + "/link").c_str()), 0);

  testing::FakeDaemon daemon;
  ASSERT_FALSE(daemon.Start());
  daemon.WithState([&](testing::DaemonState& st) {
    st.info["StateDir"] = dir;
    st.info["ControlURL"] = " ";
    return 0;
  });
  testing::Outcome o = testing::RunCommand({"bug-report", "--socket", daemon.address()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find("secret-token"), std::string::npos);
  EXPECT_NE(o.out.find("state dir:    " + dir + "\ncontrol url:  -\n"), std::string::npos) << o.out;
  struct stat logs {};
  ASSERT_EQ(stat((dir + "/logs").c_str(), &logs), 0);
  const std::string logs_size = FormatBytes(logs.st_size);
  const std::string listing = std::string("## state directory\n") + dir + "\n" +
                              "  link          lrwxrwxrwx  12 B\n" +
                              "  logs          drwxr-x---  " + logs_size + "\n" +
                              "  session.json  ----------  24 B\n"
                              "\n" +
                              kEnd;
  EXPECT_TRUE(o.out.ends_with(listing)) << o.out;
}

// The report is for sharing: a server URL shows no password, wherever the
// daemon puts it.
TEST(BugReport, URLPasswordsAreHidden) {
  testing::FakeDaemon daemon;
  ASSERT_FALSE(daemon.Start());
  daemon.WithState([](testing::DaemonState& st) {
    st.info["ControlURL"] = "https://u:Pw5ecretValue@127.0.0.1:8443/";
    st.status["Health"] = {"cannot reach https://u:Pw5ecretValue@127.0.0.1:8443/key"};
    return 0;
  });
  daemon.SetFault("/localapi/netcheck",
                  testing::Fault::AckError(502, "no route to http://u:Pw5ecretValue@127.0.0.1:3"));
  testing::Outcome o = testing::RunCommand({"bug-report", "--socket", daemon.address()});
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* shown : {"control url:  https://u:<redacted>@127.0.0.1:8443/\n",
                            "\"cannot reach https://u:<redacted>@127.0.0.1:8443/key\"",
                            "no route to http://u:<redacted>@127.0.0.1:3\n"}) {
    EXPECT_NE(o.out.find(shown), std::string::npos) << shown << "\n" << o.out;
  }
  EXPECT_EQ(o.out.find("Pw5ecret"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace quelmo::cli
