// The password and code prompts of the real program on a real terminal.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ipn/state/session.h"
#include "testing/fake_control.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The quelmo program beside the test program's folder.
std::string ProgramPath() {
  char self[PATH_MAX];
  // readlink does not terminate the buffer, so n gives the length. Two trailing components are
  // then cut: /b/tests/cli_test becomes /b, and the program is /b/quelmo.
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  // An empty path makes SetUp's stat fail, so the tests are skipped.
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/quelmo";
}

struct Step {
  std::string wait_for;  // output to wait for before typing
  std::string type;
};

struct TerminalRun {
  std::string output;
  int status = -1;
  std::vector<bool> echo_at_step;  // whether the terminal echoed while each prompt waited
};

// Runs the program on a new pseudo-terminal, answering its prompts; its
// standard output goes to `stdout_path` instead when one is given.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::vector<Step>& steps,
                          const std::string& stdout_path = "") {
  TerminalRun run;
  int master = -1;
  // forkpty gives the child a new terminal as its standard streams and returns the controlling
  // side in master.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (!stdout_path.empty()) {
      int fd = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Exit codes 126 and 127 mark a failed redirect or exec in the child, which must not return
      // into the test.
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    }
    std::vector<char*> argv;
    std::string program = ProgramPath();
    argv.push_back(program.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // One 15-second deadline covers every step and the final drain together.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Reads what is there; false once the program closed its side.
  auto pump = [&](int wait_ms) {
    pollfd p{master, POLLIN, 0};
    // A quiet or failed poll counts as still open. Only a read of zero bytes or an error marks the
    // program's side as closed.
    if (poll(&p, 1, wait_ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof(buf));
    if (n <= 0) return false;
    run.output.append(buf, static_cast<size_t>(n));
    return true;
  };
  bool open = true;
  for (const Step& step : steps) {
    // A step types even if its prompt never appeared, because this loop also ends on close or
    // deadline; the output checks then catch the miss.
    while (open && run.output.find(step.wait_for) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      open = pump(100);
    }
    // The master reports the terminal's line settings, so the ECHO bit read here shows whether the
    // program turned echo off while its prompt waits.
    termios t{};
    tcgetattr(master, &t);
    run.echo_at_step.push_back((t.c_lflag & ECHO) != 0);
    (void)!write(master, step.type.data(), step.type.size());  // a lost keystroke fails the checks
  }
  while (open && std::chrono::steady_clock::now() < deadline) open = pump(100);
  // A program still running after the deadline is killed so that waitpid cannot hang.
  if (open) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  // A program that was killed or ended by a signal reports -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class TerminalPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st {};
    // The test is skipped, not failed, when the program was not built beside the tests.
    if (stat(ProgramPath().c_str(), &st) != 0) GTEST_SKIP() << "no " << ProgramPath();
    ASSERT_FALSE(root_.path().empty());
    ASSERT_TRUE(control_.Start().ok());
  }

  std::vector<std::string> LoginArgs(std::vector<std::string> extra) {
    std::vector<std::string> args = {"login", "--control-url=" + control_.url(),
                                     "--statedir=" + root_.path()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  testing::TempDir root_{"tty"};
  testing::FakeControl control_;
};

TEST_F(TerminalPromptTest, ThePasswordIsReadWithoutEcho) {
  TerminalRun run = RunOnTerminal(LoginArgs({"--register", "--username=alice"}),
                                  {{"Password for alice: ", "tty-secret-4471\n"}});
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.echo_at_step.size(), 1u);
  EXPECT_FALSE(run.echo_at_step[0]);
  EXPECT_THAT(run.output, Not(HasSubstr("tty-secret-4471")));
  // The newline the program writes after the unechoed password shows as \r\n on the terminal.
  EXPECT_THAT(run.output, HasSubstr("Password for alice: \r\nquelmo: logged in to " +
                                    control_.url() + " as alice"));
  auto accounts = control_.state().accounts();
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].password, "tty-secret-4471");
  EXPECT_EQ(state::LoadSession(root_.path()).value.Account, "alice");
}

TEST_F(TerminalPromptTest, TheTwoStepCodeIsAskedForOnce) {
  control_.state().AddAccount("bob", "bob-password-1", false, "314159");
  TerminalRun run = RunOnTerminal(
      LoginArgs({"--username=bob"}),
      {{"Password for bob: ", "bob-password-1\n"},
       {"Two-step verification code (authenticator app or recovery code): ", "314159\n"}});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.echo_at_step, (std::vector<bool>{false, false}));
  EXPECT_THAT(run.output, Not(HasSubstr("bob-password-1")));
  EXPECT_THAT(run.output, Not(HasSubstr("314159")));
  // Besides the single prompt for the code, the server sees two login requests.
  EXPECT_EQ(control_.log().ForPath("/api/login").size(), 2u);

  // A wrong code is not asked for a third time.
  run = RunOnTerminal(
      LoginArgs({"--username=bob"}),
      {{"Password for bob: ", "bob-password-1\n"},
       {"Two-step verification code (authenticator app or recovery code): ", "000000\n"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("quelmo: accounts: invalid two-step verification code"));
  // The wrong code adds exactly two more requests and no third prompt.
  EXPECT_EQ(control_.log().ForPath("/api/login").size(), 4u);
}

TEST_F(TerminalPromptTest, WithJSONThePromptStaysOffStandardOutput) {
  const std::string out_path = root_.Join("stdout");
  // Standard output goes to a file, so it can be checked apart from the terminal, where the prompt
  // must still appear.
  TerminalRun run = RunOnTerminal(LoginArgs({"--register", "--username=carol", "--json"}),
                                  {{"Password for carol: ", "carol-pw-9\n"}}, out_path);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Password for carol: "));
  std::stringstream out;
  out << std::ifstream(out_path).rdbuf();
  EXPECT_THAT(out.str(), ::testing::StartsWith("{\n  \"controlUrl\": "));
  EXPECT_THAT(out.str(), Not(HasSubstr("Password")));
}

TEST_F(TerminalPromptTest, ABlankAnswerIsRefused) {
  TerminalRun run =
      RunOnTerminal(LoginArgs({"--username=alice"}), {{"Password for alice: ", "   \n"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("quelmo: empty password"));
  // A blank answer stops the flow before any request reaches the server.
  EXPECT_TRUE(control_.log().All().empty());
}

}  // namespace
}  // namespace quelmo::cli
