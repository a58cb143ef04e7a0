/*
 * Tests the session store on Linux: storing, loading and forgetting session files, the permission
 * rules for the state directory and file, and how writeFileAtomicOwnerOnly behaves when a step
 * fails or the writer dies. Each fixture gets a fresh directory under /tmp whose state
 * subdirectory is not yet created, and removes it afterwards. Failure tests fork a child that
 * installs a seccomp filter making chosen system calls return EIO, which leaves the parent
 * unaffected, and the child reports its error text through a pipe.
 */
#include <dirent.h>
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
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/session.h"

namespace quelmo::cli {
namespace {

class SessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quelmo-session-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // dir_ is only named here, so the first store in a test also creates the directory.
    dir_ = root_ + "/state";
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so an exact compare with 0700
    // also shows none of them is set.
    return st.st_mode & 07777;
  }
  static std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Dot entries are dropped so that a set of exactly {"session.json"} shows no temporary
        // file was left.
        if (n != "." && n != "..") names.insert(n);
      }
      closedir(d);
    }
    return names;
  }

  static state::Session Record(std::string token) {
    state::Session s;
    s.ControlURL = "https://control.example.com";
    s.Token = std::move(token);
    s.Account = "alice";
    return s;
  }

  std::string root_;
  std::string dir_;
};

TEST_F(SessionStoreTest, WritesTheDocumentedFileOwnerOnlyInANewDirectory) {
  state::Session s = Record("tok-1");
  ASSERT_TRUE(storeSession(dir_, s).ok());
  // storeSession writes the version back into the caller's record.
  EXPECT_EQ(s.Version, 1);
  EXPECT_EQ(Mode(dir_), 0700u);
  EXPECT_EQ(Mode(root_ + "/state/session.json"), 0600u);
  // Indented, one line break at the end, the zero expiry written, no node keys.
  EXPECT_EQ(Read(dir_ + "/session.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"controlUrl\": \"https://control.example.com\",\n"
            "  \"token\": \"tok-1\",\n"
            "  \"account\": \"alice\",\n"
            "  \"expires\": \"0001-01-01T00:00:00Z\"\n"
            "}\n");
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"session.json"});
}

TEST_F(SessionStoreTest, RoundTripsNodeKeysSortedByName) {
  state::Session s = Record("tok-1");
  s.ControlKey = "controlkey:" + std::string(64, 'a');
  s.Admin = true;
  // zeta is inserted first; the check below shows the file is ordered by name, not by insertion.
  s.NodeKeys["zeta"] = {"qnk-z", lib::Time::FromUnix(1700000000)};
  s.NodeKeys["alpha"] = {"qnk-a", lib::Time::FromUnix(1700000001)};
  ASSERT_TRUE(storeSession(dir_, s).ok());
  std::string text = Read(dir_ + "/session.json");
  EXPECT_LT(text.find("\"alpha\""), text.find("\"zeta\""));

  auto [back, err] = loadSession(dir_);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(back.ControlKey, s.ControlKey);
  EXPECT_TRUE(back.Admin);
  ASSERT_EQ(back.NodeKeys.size(), 2u);
  EXPECT_EQ(back.NodeKeys["zeta"].Value, "qnk-z");
  EXPECT_TRUE(back.NodeKeys["alpha"].Created.Equal(lib::Time::FromUnix(1700000001)));
}

TEST_F(SessionStoreTest, TightensAGroupReadableDirectoryAndLeavesAPrivateOneAlone) {
  // The chmod after mkdir is needed because the umask may strip bits given to mkdir, and the test
  // needs group and other bits present.
  ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_TRUE(ensureOwnerOnlyDir(dir_).ok());
  EXPECT_EQ(Mode(dir_), 0700u);

  struct stat before {};
  ASSERT_EQ(stat(dir_.c_str(), &before), 0);
  // The pause makes a second chmod, had one happened, show up as a later inode change time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(ensureOwnerOnlyDir(dir_).ok());
  struct stat after {};
  ASSERT_EQ(stat(dir_.c_str(), &after), 0);
  // No chmod happened: the inode's change time is the same.
  EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec);
  EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
}

TEST_F(SessionStoreTest, ReplacingAnOpenFileLeavesItOwnerOnly) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  Write(dir_ + "/session.json", "old");
  // The old file is group and world readable; the rename puts the temporary file in its place, so
  // the result carries the temporary file's 0600 mode.
  ASSERT_EQ(chmod((dir_ + "/session.json").c_str(), 0644), 0);
  state::Session s = Record("tok-2");
  ASSERT_TRUE(storeSession(dir_, s).ok());
  EXPECT_EQ(Mode(dir_ + "/session.json"), 0600u);
  EXPECT_NE(Read(dir_ + "/session.json").find("tok-2"), std::string::npos);
}

TEST_F(SessionStoreTest, MissingFileIsNotLoggedIn) {
  auto [s, err] = loadSession(dir_);
  EXPECT_TRUE(err.Is(accounts::ErrNotLoggedIn()));
  EXPECT_EQ(err.message(), "accounts: not logged in");
}

TEST_F(SessionStoreTest, RefusesBadFilesAndLeavesThemInPlace) {
  const std::string path = dir_ + "/session.json";
  struct Case {
    std::string content;
    std::string want;
  } cases[] = {
      {R"({"version": 2, "token": "t"})",
       path + " was written by a different version of quelmo; remove it and run `quelmo login` "
              "again"},
      {R"({"token": "t"})",
       path + " was written by a different version of quelmo; remove it and run `quelmo login` "
              "again"},
      {R"({"version": 1, "token": "   "})", "no session token is stored; run `quelmo login`"},
      {"{not json", path + " is corrupt: "},
  };
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  // Each bad file must fail with the given message prefix, must not be read as logged out, and
  // must stay exactly as written.
  for (const Case& c : cases) {
    Write(path, c.content);
    auto [s, err] = loadSession(dir_);
    ASSERT_FALSE(err.ok()) << c.content;
    EXPECT_FALSE(err.Is(accounts::ErrNotLoggedIn()));
    EXPECT_EQ(err.message().substr(0, c.want.size()), c.want) << err.message();
    EXPECT_EQ(Read(path), c.content);
  }
  // The corrupt-file message also ends with the advice, after the decoder's own error text.
  Write(path, "{not json");
  EXPECT_TRUE(
      loadSession(dir_).err.message().ends_with(" (remove it and run `quelmo login` again)"));
}

TEST_F(SessionStoreTest, KeepsTokensAsStoredButCountsOnlyNonBlankOnes) {
  state::Session s = Record("  tok-3 ");
  ASSERT_TRUE(storeSession(dir_, s).ok());
  // Leading and trailing spaces survive the round trip; only a blank token is refused.
  EXPECT_EQ(loadSession(dir_).value.Token, "  tok-3 ");
}

TEST_F(SessionStoreTest, RefusesToStoreAnEmptyTokenAndKeepsTheOldFile) {
  state::Session good = Record("tok-4");
  ASSERT_TRUE(storeSession(dir_, good).ok());
  const std::string before = Read(dir_ + "/session.json");
  // Both the empty string and whitespace alone count as empty.
  for (const char* token : {"", " \t "}) {
    state::Session empty = Record(token);
    EXPECT_EQ(storeSession(dir_, empty).message(),
              "internal error: refusing to store an empty session token");
  }
  EXPECT_EQ(Read(dir_ + "/session.json"), before);
}

TEST_F(SessionStoreTest, ForgettingIsIdempotent) {
  state::Session s = Record("tok-5");
  ASSERT_TRUE(storeSession(dir_, s).ok());
  EXPECT_TRUE(forgetSession(dir_).ok());
  EXPECT_TRUE(forgetSession(dir_).ok());
  // A directory that was never created can also be forgotten without error.
  EXPECT_TRUE(forgetSession(root_ + "/never-made").ok());
  EXPECT_TRUE(loadSession(dir_).err.Is(accounts::ErrNotLoggedIn()));
}

TEST_F(SessionStoreTest, ReportsWhatCannotBeDone) {
  // A file where the state directory should be.
  const std::string file = root_ + "/plain";
  Write(file, "x");
  EXPECT_EQ(ensureOwnerOnlyDir(file).message(),
            "creating " + file + ": mkdir " + file + ": not a directory");
  // A directory where the session file should be.
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  // A non-empty directory at the session path makes removal fail with something other than
  // not-exist, and makes reading fail too.
  ASSERT_EQ(mkdir((dir_ + "/session.json").c_str(), 0700), 0);
  Write(dir_ + "/session.json/inside", "x");
  EXPECT_EQ(forgetSession(dir_).message().substr(0, 9), "removing ");
  auto [s, err] = loadSession(dir_);
  EXPECT_EQ(err.message().substr(0, 8), "reading ") << err.message();
}

TEST(AccountClientTest, AddsTheTrimmedTokenOnlyWhenThereIsOne) {
  auto [plain, err] = accountClient("control.example.com/", "");
  ASSERT_TRUE(err.ok());
  // A bare host is expected back with https and without its trailing slash, and the token below
  // comes back trimmed.
  EXPECT_EQ(plain.BaseURL, "https://control.example.com");
  EXPECT_EQ(plain.Token, "");
  auto [acting, err2] = accountClient("http://127.0.0.1:9", "  tok\n");
  ASSERT_TRUE(err2.ok());
  EXPECT_EQ(acting.Token, "tok");
  EXPECT_EQ(accountClient("  ", "tok").err.message(), "accounts: no server URL");
}

// --- a write that fails or dies half-way ---------------------------------------

// Makes the listed system calls fail with `err` in this process from now on.
void FailSyscalls(std::initializer_list<int> calls, int err) {
  std::vector<sock_filter> prog;
  // Loads the system call number, then for each listed call compares it: a match falls into the
  // errno return, and a mismatch skips over it to the next compare or to the final allow.
  prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (int nr : calls) {
    prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
    // SECCOMP_RET_DATA masks err to the bits the kernel hands back as errno.
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (err & SECCOMP_RET_DATA)));
  }
  prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog fprog{static_cast<unsigned short>(prog.size()), prog.data()};
  // No-new-privileges must be set before an unprivileged process may install a filter; if either
  // call fails the child exits with 99, which the caller treats as a setup failure.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) != 0) {
    _exit(99);
  }
}

// Runs writeFileAtomicOwnerOnly in a child process whose listed system calls
// fail, and returns the child's error text.
std::string WriteWithFailingSyscalls(const std::string& path, const std::string& data,
                                     std::initializer_list<int> calls) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  // Forking binds the filter to the child only, so the test process keeps working system calls.
  if (pid == 0) {
    close(fds[0]);
    FailSyscalls(calls, EIO);
    lib::Error err = writeFileAtomicOwnerOnly(path, data);
    // writev, because write itself may be one of the failing calls.
    iovec text{const_cast<char*>(err.message().data()), err.message().size()};
    (void)!writev(fds[1], &text, 1);
    _exit(err ? 1 : 0);
  }
  // The parent closes its write end so that read sees end of file once the child exits.
  close(fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) text.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal or an exit of 99 means the filter never took effect, so the text says
  // nothing about the write.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 99) return "child did not run";
  return text;
}

TEST_F(SessionStoreTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  const std::string path = dir_ + "/session.json";
  const std::string tmp = path + ".tmp";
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
      {"rename", {SYS_rename, SYS_renameat, SYS_renameat2}, "replacing " + path + ": rename "},
  };
  // For each step the listed calls are denied only in the child; afterwards the old file must be
  // unchanged and the directory must hold only session.json. A failing linkat surfaces as a write
  // error on the temporary path.
  for (const Case& c : cases) {
    Write(path, "old content");
    std::string err = WriteWithFailingSyscalls(path, "new content", c.calls);
    EXPECT_EQ(err.substr(0, c.want_prefix.size()), c.want_prefix) << c.step << ": " << err;
    EXPECT_NE(err.find("input/output error"), std::string::npos) << c.step << ": " << err;
    EXPECT_EQ(Read(path), "old content") << c.step;
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"session.json"}) << c.step;
  }
}

TEST_F(SessionStoreTest, AProcessKilledWhileWritingLeavesTheOldFileAndNoTemporaryFile) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  const std::string path = dir_ + "/session.json";
  Write(path, "old content");
  // 64 MiB keeps the child writing long enough for some kills to land before the rename.
  const std::string big(64 << 20, 'n');
  int interrupted = 0;
  for (int delay_ms : {0, 1, 3, 10}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
      (void)!write(ready[1], "r", 1);
      (void)writeFileAtomicOwnerOnly(path, big);
      _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    // SIGKILL skips RemoveOnExit, so the leftover check relies on the unfinished temporary file
    // not showing in the directory.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string now = Read(path);
    if (now == "old content") interrupted++;
    // Either whole file is acceptable for any delay; a partly written one never is.
    EXPECT_TRUE(now == "old content" || now == big)
        << "after " << delay_ms << " ms: " << now.size() << " bytes";
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"session.json"}) << delay_ms;
    // Restoring the old content makes the next delay start from the same state.
    Write(path, "old content");
  }
  // At least one kill came before the new file was in place.
  EXPECT_GE(interrupted, 1);
}

}  // namespace
}  // namespace quelmo::cli
