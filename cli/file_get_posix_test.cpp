#include <gtest/gtest.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/sanitizer.h"
#include "testing/syscall_filter.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::Outcome;

// Runs one command in a child process whose flushes to disk fail.
Outcome RunWithFailingFlush(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "", "pipe failed"};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    testing::FilterSyscalls({SYS_fsync, SYS_fdatasync},
                            SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA));
    Outcome o = testing::RunCommand(args);
    iovec text{o.err.data(), o.err.size()};
    (void)!writev(fds[1], &text, 1);  // a lost text fails the parent's check
    _exit(o.status);
  }
  close(fds[1]);
  Outcome o{-1, "", ""};
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) o.err.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 99) o.status = WEXITSTATUS(status);
  return o;
}

// A moved item is on disk before it leaves the inbox; with --keep the inbox
// still holds it, so the copy does not wait for the disk.
TEST(FileGetFlush, OnlyAMoveWaitsForTheDisk) {
  if (testing::kUnderSanitizer) {
    GTEST_SKIP() << "the sanitizer runtime makes system calls of its own in the filtered child";
  }
  testing::FakeDaemon daemon;
  ASSERT_FALSE(daemon.Start());
  testing::TempDir dir("get-flush");
  const std::string socket = "--socket=" + daemon.address();

  Outcome o = RunWithFailingFlush({"file", socket, "get", dir.path()});
  EXPECT_EQ(o.status, 1);
  // The flush fails on the unfinished copy, before it has a name of its own.
  EXPECT_TRUE(o.err.starts_with("quelmo: sync " + dir.Join(".quelmo-receiving-")) &&
              o.err.ends_with(": input/output error\n"))
      << o.err;
  EXPECT_TRUE(testing::Entries(dir.path()).empty());
  EXPECT_EQ(daemon.state().inbox.size(), 1u);
  EXPECT_TRUE(daemon.log().ForPath("/localapi/file/get").size() == 1) << "no removal was asked for";

  o = RunWithFailingFlush({"file", socket, "get", "--keep", dir.path()});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(testing::Entries(dir.path()), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(testing::ReadText(dir.Join("notes.txt")), "hello from phone\n");
}

}  // namespace
}  // namespace quelmo::cli
