/*
 * Tests the POSIX path helpers, temporary files and atomic replacement, each test in a fresh
 * temporary directory. The failure cases fork a child that runs WriteFileAtomic under a seccomp
 * filter. In one, chosen system calls fail with EIO, and the child reports the error text over a
 * pipe. In another, the child is killed mid-write or at the rename. The parent then checks that
 * the target holds either its old contents or the whole new contents, and that no temporary file
 * is left behind.
 */
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/sys/atomic_write.h"
#include "lib/sys/directory.h"
#include "lib/sys/file.h"
#include "lib/sys/path.h"
#include "lib/sys/path_error.h"
#include "lib/sys/temp_file.h"
#include "testing/sanitizer.h"
#include "testing/syscall_filter.h"
#include "testing/temp_dir.h"

namespace quelmo::lib::sys {
namespace {

// An empty path gives "." for both parts, and a trailing slash is dropped before splitting, so
// "state/" has "state" as both directory and base.
TEST(PathTest, JoinDirAndBase) {
  struct Case {
    std::string path, dir, base;
  } cases[] = {
      {"/home/a/.quelmo/session.json", "/home/a/.quelmo", "session.json"},
      {"/session.json", "/", "session.json"},
      {"session.json", ".", "session.json"},
      {"state/", "state", "state"},
      {"", ".", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirName(c.path), c.dir) << c.path;
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
  }
  EXPECT_EQ(JoinPath("/home/a", ".quelmo"), "/home/a/.quelmo");
  EXPECT_EQ(JoinPath("/", "x"), "/x");
  EXPECT_EQ(JoinPath("", "x"), "x");
}

using quelmo::testing::Mode;
using quelmo::testing::ReadText;
using quelmo::testing::WriteText;

// dir_ is initialised from tmp_ because members are initialised in declaration order. SetUp stops
// the test if no directory was made.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  std::set<std::string> Entries() { return quelmo::testing::Entries(dir_); }

  quelmo::testing::TempDir tmp_{"file"};
  const std::string dir_ = tmp_.path();
};

// While open, the file has no name: after Write and Sync the directory is still empty. Close gives
// it the prefix followed by digits, with mode 0600.
TEST_F(TempDirTest, ATemporaryFileHasNoNameUntilItIsClosed) {
  auto [f, err] = TempFile::Create(dir_, "session.json.tmp");
  ASSERT_TRUE(err.ok()) << err.message();
  ASSERT_TRUE(f.Write("contents").ok());
  ASSERT_TRUE(f.Sync().ok());
  EXPECT_TRUE(Entries().empty());
  ASSERT_TRUE(f.Close().ok());
  const std::string name = BaseName(f.path());
  ASSERT_EQ(Entries(), std::set<std::string>{name});
  // 16 is the length of the prefix "session.json.tmp"; everything after it must be digits.
  EXPECT_EQ(name.substr(0, 16), "session.json.tmp");
  EXPECT_EQ(name.find_first_not_of("0123456789", 16), std::string::npos) << name;
  EXPECT_EQ(ReadFile(f.path()).value, "contents");
  struct stat st {};
  ASSERT_EQ(stat(f.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto [g, g_err] = TempFile::Create(dir_, "other.tmp");
  ASSERT_TRUE(g_err.ok());
  ASSERT_TRUE(g.Write("x").ok());
  // An abandoned file is never named, so only the first one stays in the directory.
  g.Abandon();
  EXPECT_EQ(Entries(), std::set<std::string>{name});
}

TEST_F(TempDirTest, PlacingNeverReplacesAFileAndKeepsTheContentsForAnotherName) {
  WriteText(dir_ + "/report.pdf", "theirs");
  // With umask 022, the 0666 asked for becomes 0644, which is what the check below expects.
  const mode_t mask = umask(022);
  auto [f, err] = TempFile::Create(dir_, ".part-", 0666);
  umask(mask);
  ASSERT_TRUE(err.ok()) << err.message();
  ASSERT_TRUE(f.Write("ours").ok());
  ASSERT_TRUE(f.Sync().ok());
  EXPECT_EQ(Entries(), std::set<std::string>{"report.pdf"});

  // Place refuses an existing name with ErrExist, and both the other file and the unnamed contents
  // survive for the next try.
  Error taken = f.Place(dir_ + "/report.pdf");
  EXPECT_TRUE(taken.Is(ErrExist())) << taken.message();
  EXPECT_EQ(ReadText(dir_ + "/report.pdf"), "theirs");
  EXPECT_EQ(Entries(), std::set<std::string>{"report.pdf"});

  ASSERT_TRUE(f.Place(dir_ + "/report (2).pdf").ok());
  EXPECT_EQ(f.path(), dir_ + "/report (2).pdf");
  EXPECT_EQ(ReadText(dir_ + "/report (2).pdf"), "ours");
  // The mode asked for, less the umask, as a file created by name would have.
  EXPECT_EQ(Mode(dir_ + "/report (2).pdf"), 0644u);
  EXPECT_EQ(Entries(), (std::set<std::string>{"report.pdf", "report (2).pdf"}));
}

TEST_F(TempDirTest, MissingFilesAndOtherFailures) {
  auto [text, err] = ReadFile(dir_ + "/none");
  EXPECT_TRUE(err.Is(ErrNotExist()));
  EXPECT_EQ(err.message(), "open " + dir_ + "/none: no such file or directory");
  EXPECT_TRUE(Remove(dir_ + "/none").Is(ErrNotExist()));
  EXPECT_TRUE(Permissions(dir_ + "/none").err.Is(ErrNotExist()));

  ASSERT_TRUE(MkdirAll(dir_ + "/a/b/c", 0700).ok());
  // A second MkdirAll over existing directories still succeeds.
  ASSERT_TRUE(MkdirAll(dir_ + "/a/b/c", 0700).ok());
  EXPECT_EQ(Permissions(dir_ + "/a/b").value, 0700u);
  // Creating in a missing directory reports the directory, not a file name.
  EXPECT_EQ(TempFile::Create(dir_ + "/nowhere", "x").err.message(),
            "open " + dir_ + "/nowhere: no such file or directory");
}

// --- atomic replacement ------------------------------------------------------

class AtomicWriteTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    path_ = dir_ + "/session.json";
  }
  std::string path_;
};

TEST_F(AtomicWriteTest, ReplacesTheFileWithTheRequestedMode) {
  WriteText(path_, "old content");
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  // After 0400 the file is read-only for its owner, and the next write still replaces it, because
  // replacement puts a new file in place.
  for (uint32_t mode : {0600u, 0640u, 0644u, 0400u}) {
    const std::string text = "mode " + std::to_string(mode);
    ASSERT_TRUE(WriteFileAtomic(path_, text, mode).ok()) << mode;
    EXPECT_EQ(ReadText(path_), text);
    EXPECT_EQ(Mode(path_), mode);
    EXPECT_EQ(Entries(), std::set<std::string>{"session.json"}) << mode;
  }
}

// Only the target's name followed by ".tmp" and digits alone counts as a leftover: a bare ".tmp",
// "tmp12a", "tmpx1", another prefix and a ".bak" all stay.
TEST_F(AtomicWriteTest, RemovesLeftoversOfEarlierWritesOfThatFileOnly) {
  const std::set<std::string> others = {"session.json.tmp",   "session.json.tmp12a",
                                        "session.json.tmpx1", "other.json.tmp42",
                                        "session.json.bak",   "xsession.json.tmp7"};
  for (const std::string& name : others) WriteText(dir_ + "/" + name, "keep");
  for (const char* name : {"session.json.tmp1", "session.json.tmp4294967295"}) {
    WriteText(dir_ + "/" + name, "token");
  }
  ASSERT_TRUE(WriteFileAtomic(path_, "new", 0600).ok());
  std::set<std::string> want = others;
  want.insert("session.json");
  EXPECT_EQ(Entries(), want);

  WriteText(dir_ + "/session.json.tmp99", "token");
  ASSERT_TRUE(RemoveTemporaries(path_).ok());
  EXPECT_EQ(Entries(), want);
  EXPECT_EQ(ReadText(path_), "new");
  // A missing directory means nothing to remove, not an error.
  EXPECT_TRUE(RemoveTemporaries(dir_ + "/nowhere/session.json").ok());
}

// Runs WriteFileAtomic in a child process whose listed system calls fail, and
// returns the child's error text.
std::string WriteWithFailingSyscalls(const std::string& path, const std::string& data,
                                     std::initializer_list<int> calls) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The listed calls return -1 with errno EIO instead of running.
    quelmo::testing::FilterSyscalls(calls, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA));
    Error err = WriteFileAtomic(path, data, 0600);
    // writev, because write itself may be one of the failing calls.
    iovec text{const_cast<char*>(err.message().data()), err.message().size()};
    (void)!writev(fds[1], &text, 1);  // a lost text fails the parent's check
    _exit(err ? 1 : 0);
  }
  // The parent closes its write end, so the read loop ends when the child exits.
  close(fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) text.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal, or one that exits with 99, is reported as not having run.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 99) return "child did not run";
  return text;
}

TEST_F(AtomicWriteTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  if (quelmo::testing::kUnderSanitizer) {
    GTEST_SKIP() << "the sanitizer runtime makes system calls of its own in the filtered child, "
                    "so the failing call is not the one the case names";
  }
  const std::string tmp = path_ + ".tmp";
  struct Case {
    const char* step;
    std::initializer_list<int> calls;
    std::string want_prefix;
  } cases[] = {
      {"create", {SYS_open, SYS_openat}, "creating a temporary file in " + dir_ + ": open "},
      {"chmod", {SYS_fchmod}, "setting permissions on " + tmp},
      {"write", {SYS_write}, "writing " + tmp},
      {"flush", {SYS_fsync}, "writing " + tmp},
      {"name", {SYS_linkat}, "writing " + tmp},
      {"rename", {SYS_rename, SYS_renameat, SYS_renameat2}, "replacing " + path_ + ": rename "},
  };
  for (const Case& c : cases) {
    WriteText(path_, "old content");
    std::string err = WriteWithFailingSyscalls(path_, "new content", c.calls);
    EXPECT_EQ(err.substr(0, c.want_prefix.size()), c.want_prefix) << c.step << ": " << err;
    // Each case must surface EIO's own text, so the failing call is the one that produced the
    // error.
    EXPECT_NE(err.find("input/output error"), std::string::npos) << c.step << ": " << err;
    EXPECT_EQ(ReadText(path_), "old content") << c.step;
    EXPECT_EQ(Entries(), std::set<std::string>{"session.json"}) << c.step;
  }
}

TEST_F(AtomicWriteTest, AProcessKilledWhileWritingLeavesTheOldFileAndNoTemporaryFile) {
  WriteText(path_, "old content");
  // 64 MiB makes the write last long enough that some kill can land before the new file is in
  // place.
  const std::string big(64 << 20, 'n');
  int interrupted = 0;
  for (int delay_ms : {0, 1, 3, 10}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
      (void)!write(ready[1], "r", 1);           // a lost byte fails the parent's read
      (void)WriteFileAtomic(path_, big, 0600);  // the parent judges by the files left
      _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string now = ReadText(path_);
    if (now == "old content") interrupted++;
    // Never a partial file: either the old contents or the whole new ones.
    EXPECT_TRUE(now == "old content" || now == big)
        << "after " << delay_ms << " ms: " << now.size() << " bytes";
    EXPECT_EQ(Entries(), std::set<std::string>{"session.json"}) << delay_ms;
    WriteText(path_, "old content");
  }
  // At least one kill came before the new file was in place.
  EXPECT_GE(interrupted, 1);
}

// Killed at the rename, the writer leaves a named temporary holding the full new contents. The
// next WriteFileAtomic must clear it.
TEST_F(AtomicWriteTest, ATemporaryNamedWhenTheWriterWasKilledGoesWithTheNextWrite) {
  WriteText(path_, "old content");
  // Killed the moment it renames: the one step after which the temporary,
  // holding the whole new contents, has a name.
  pid_t pid = fork();
  if (pid == 0) {
    // SECCOMP_RET_KILL_PROCESS ends the child at its first rename call, so WriteFileAtomic never
    // returns.
    quelmo::testing::FilterSyscalls({SYS_rename, SYS_renameat, SYS_renameat2},
                                    SECCOMP_RET_KILL_PROCESS);
    (void)WriteFileAtomic(path_, "secret", 0600);  // killed at the rename: it never returns
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  std::set<std::string> left = Entries();
  ASSERT_EQ(left.size(), 2u);
  left.erase("session.json");
  const std::string tmp = dir_ + "/" + *left.begin();
  EXPECT_EQ(ReadText(tmp), "secret");
  // The leftover keeps the requested 0600, so the contents stay owner-only until they are removed.
  EXPECT_EQ(Mode(tmp), 0600u);

  ASSERT_TRUE(WriteFileAtomic(path_, "new", 0600).ok());
  EXPECT_EQ(Entries(), std::set<std::string>{"session.json"});
}

}  // namespace
}  // namespace quelmo::lib::sys
