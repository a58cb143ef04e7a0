/*
 * POSIX tests of the session store over a fresh temporary root. They cover the exact bytes and
 * modes StoreSession writes, round trips with node keys, and tightening of an existing directory.
 * They also cover refusal of bad files and blank tokens, forgetting twice, and error messages. The
 * last test forks children whose rename system calls kill them, then checks that the next store or
 * a forget clears the temporaries they left.
 */
#include <gtest/gtest.h>
#include <linux/seccomp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "control/accounts/accounts.h"
#include "ipn/state/session.h"
#include "testing/syscall_filter.h"
#include "testing/temp_dir.h"

namespace quelmo::state {
namespace {

using testing::Entries;
using testing::Mode;
using testing::ReadText;
using testing::WriteText;

class SessionStoreTest : public ::testing::Test {
 protected:
  // Fails early if the temporary root has no path.
  void SetUp() override { ASSERT_FALSE(root_.path().empty()); }

  // A minimal record with no version, control key, expiry or node keys, so the written file shows
  // only the defaults for those fields.
  static Session Record(std::string token) {
    Session s;
    s.ControlURL = "https://control.example.com";
    s.Token = std::move(token);
    s.Account = "alice";
    return s;
  }

  testing::TempDir root_{"session"};
  // The fixture does not create the state directory; tests that need it call mkdir themselves.
  std::string dir_ = root_.Join("state");
};

TEST_F(SessionStoreTest, WritesTheDocumentedFileOwnerOnlyInANewDirectory) {
  Session s = Record("tok-1");
  ASSERT_TRUE(StoreSession(dir_, s).ok());
  EXPECT_EQ(s.Version, 1);
  // The new directory gets 0700 and the file 0600.
  EXPECT_EQ(Mode(dir_), 0700u);
  EXPECT_EQ(Mode(root_.Join("state/session.json")), 0600u);
  // Indented, one line break at the end, the zero expiry written, no node keys.
  EXPECT_EQ(ReadText(dir_ + "/session.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"controlUrl\": \"https://control.example.com\",\n"
            "  \"token\": \"tok-1\",\n"
            "  \"account\": \"alice\",\n"
            "  \"expires\": \"0001-01-01T00:00:00Z\"\n"
            "}\n");
  // No temporary remains beside the session file after a successful store.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"session.json"});
}

TEST_F(SessionStoreTest, RoundTripsNodeKeysSortedByName) {
  Session s = Record("tok-1");
  s.ControlKey = "controlkey:" + std::string(64, 'a');
  s.Admin = true;
  // The keys are inserted out of order; std::map keeps names sorted, so "alpha" must appear before
  // "zeta" in the file.
  s.NodeKeys["zeta"] = {"qnk-z", lib::Time::FromUnix(1700000000)};
  s.NodeKeys["alpha"] = {"qnk-a", lib::Time::FromUnix(1700000001)};
  ASSERT_TRUE(StoreSession(dir_, s).ok());
  std::string text = ReadText(dir_ + "/session.json");
  EXPECT_LT(text.find("\"alpha\""), text.find("\"zeta\""));

  auto [back, err] = LoadSession(dir_);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(back.ControlKey, s.ControlKey);
  EXPECT_TRUE(back.Admin);
  ASSERT_EQ(back.NodeKeys.size(), 2u);
  EXPECT_EQ(back.NodeKeys["zeta"].Value, "qnk-z");
  // Times are compared as instants with Equal rather than by their representation.
  EXPECT_TRUE(back.NodeKeys["alpha"].Created.Equal(lib::Time::FromUnix(1700000001)));
}

TEST_F(SessionStoreTest, TightensAGroupReadableDirectoryAndLeavesAPrivateOneAlone) {
  // mkdir's mode is narrowed by the umask, so the chmod sets exactly 0755, a mode with group and
  // other bits.
  ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_TRUE(EnsureOwnerOnlyDir(dir_).ok());
  EXPECT_EQ(Mode(dir_), 0700u);

  struct stat before {};
  ASSERT_EQ(stat(dir_.c_str(), &before), 0);
  // The pause makes any chmod in the second call show up as a later change time.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(EnsureOwnerOnlyDir(dir_).ok());
  struct stat after {};
  ASSERT_EQ(stat(dir_.c_str(), &after), 0);
  // No chmod happened: the inode's change time is the same.
  EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec);
  EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
}

TEST_F(SessionStoreTest, ReplacingAnOpenFileLeavesItOwnerOnly) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  WriteText(dir_ + "/session.json", "old");
  // The old file is readable by others; the store must not carry that mode over to the new file.
  ASSERT_EQ(chmod((dir_ + "/session.json").c_str(), 0644), 0);
  Session s = Record("tok-2");
  ASSERT_TRUE(StoreSession(dir_, s).ok());
  EXPECT_EQ(Mode(dir_ + "/session.json"), 0600u);
  EXPECT_NE(ReadText(dir_ + "/session.json").find("tok-2"), std::string::npos);
}

TEST_F(SessionStoreTest, MissingFileIsNotLoggedIn) {
  auto [s, err] = LoadSession(dir_);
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
  // The directory is made once and the file is rewritten for each case; every refusal must leave
  // its content byte for byte.
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  for (const Case& c : cases) {
    WriteText(path, c.content);
    auto [s, err] = LoadSession(dir_);
    ASSERT_FALSE(err.ok()) << c.content;
    // A bad file must never be reported as simply not logged in.
    EXPECT_FALSE(err.Is(accounts::ErrNotLoggedIn()));
    // Only the prefix is compared, since the corrupt case continues with the decoder's own
    // message.
    EXPECT_EQ(err.message().substr(0, c.want.size()), c.want) << err.message();
    EXPECT_EQ(ReadText(path), c.content);
  }
  // The corrupt-file message also ends with the advice that follows the decoder's error.
  WriteText(path, "{not json");
  EXPECT_TRUE(
      LoadSession(dir_).err.message().ends_with(" (remove it and run `quelmo login` again)"));
}

TEST_F(SessionStoreTest, KeepsTokensAsStoredButCountsOnlyNonBlankOnes) {
  Session s = Record("  tok-3 ");
  ASSERT_TRUE(StoreSession(dir_, s).ok());
  // Surrounding whitespace is kept in the stored token; only the blank check trims.
  EXPECT_EQ(LoadSession(dir_).value.Token, "  tok-3 ");
}

TEST_F(SessionStoreTest, RefusesToStoreAnEmptyTokenAndKeepsTheOldFile) {
  Session good = Record("tok-4");
  ASSERT_TRUE(StoreSession(dir_, good).ok());
  const std::string before = ReadText(dir_ + "/session.json");
  // Both the empty token and the whitespace-only token are refused before anything is written.
  for (const char* token : {"", " \t "}) {
    Session empty = Record(token);
    EXPECT_EQ(StoreSession(dir_, empty).message(),
              "internal error: refusing to store an empty session token");
  }
  EXPECT_EQ(ReadText(dir_ + "/session.json"), before);
}

TEST_F(SessionStoreTest, ForgettingIsIdempotent) {
  Session s = Record("tok-5");
  ASSERT_TRUE(StoreSession(dir_, s).ok());
  EXPECT_TRUE(ForgetSession(dir_).ok());
  EXPECT_TRUE(ForgetSession(dir_).ok());
  // A directory that was never made forgets without error too, because a missing file is accepted.
  EXPECT_TRUE(ForgetSession(root_.Join("never-made")).ok());
  EXPECT_TRUE(LoadSession(dir_).err.Is(accounts::ErrNotLoggedIn()));
}

TEST_F(SessionStoreTest, ReportsWhatCannotBeDone) {
  // A file where the state directory should be.
  const std::string file = root_.Join("plain");
  WriteText(file, "x");
  // The whole message chain: the "creating" wrapper around the mkdir error.
  EXPECT_EQ(EnsureOwnerOnlyDir(file).message(),
            "creating " + file + ": mkdir " + file + ": not a directory");
  // A directory where the session file should be.
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  // A directory with a file inside stands where session.json should be; both removing it and
  // reading it are expected to fail.
  ASSERT_EQ(mkdir((dir_ + "/session.json").c_str(), 0700), 0);
  WriteText(dir_ + "/session.json/inside", "x");
  EXPECT_EQ(ForgetSession(dir_).message().substr(0, 9), "removing ");
  auto [s, err] = LoadSession(dir_);
  // Reading a directory fails with an error other than not-exist, so LoadSession reports it as a
  // read failure.
  EXPECT_EQ(err.message().substr(0, 8), "reading ") << err.message();
}

// A login killed as it renames its temporary into place: the temporary, with
// the whole token, has a name by then.
TEST_F(SessionStoreTest, TokensLeftByKilledWritesGoWithTheNextWriteAndWithLogout) {
  auto crash_storing = [&](const std::string& token) {
    // The crash happens in a child so that the filter's kill does not end the test process.
    pid_t pid = fork();
    if (pid == 0) {
      // From here on, any rename system call kills the child, so StoreSession dies after writing
      // its temporary but before moving it into place.
      testing::FilterSyscalls({SYS_rename, SYS_renameat, SYS_renameat2}, SECCOMP_RET_KILL_PROCESS);
      Session s = Record(token);
      (void)StoreSession(dir_, s);  // killed at the rename: it never returns
      // This line is reached only if no rename was attempted; a normal exit makes the WIFSIGNALED
      // check below fail.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The child must have died by a signal, which shows it reached a rename.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
  };
  auto temporaries = [&] {
    std::set<std::string> names = Entries(dir_);
    // Every entry other than the session file counts as a temporary.
    names.erase("session.json");
    return names;
  };

  crash_storing("tok-first");
  std::set<std::string> left = temporaries();
  ASSERT_EQ(left.size(), 1u);
  // The leftover temporary holds the whole token.
  EXPECT_NE(ReadText(dir_ + "/" + *left.begin()).find("tok-first"), std::string::npos);
  // Logout without a session file still clears it.
  ASSERT_TRUE(RemoveSessionTemporaries(dir_).ok());
  // The directory itself remains; only its entries are gone.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{});

  Session good = Record("tok-good");
  ASSERT_TRUE(StoreSession(dir_, good).ok());
  crash_storing("tok-lost");
  // The good session file stays in place, and the crash added one temporary beside it.
  ASSERT_EQ(temporaries().size(), 1u);
  Session next = Record("tok-next");
  ASSERT_TRUE(StoreSession(dir_, next).ok());
  // A successful store also clears the earlier crash's temporary, not only its own.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"session.json"});

  crash_storing("tok-lost-again");
  ASSERT_EQ(temporaries().size(), 1u);
  ASSERT_TRUE(ForgetSession(dir_).ok());
  // Forgetting removes both the session file and the temporary.
  EXPECT_EQ(Entries(dir_), std::set<std::string>{});
}

}  // namespace
}  // namespace quelmo::state
