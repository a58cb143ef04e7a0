#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "lib/sys/file.h"

namespace quelmo::lib::sys {
namespace {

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

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quelmo-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::set<std::string> Entries() {
    std::set<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
    return names;
  }

  std::string dir_;
};

TEST_F(TempDirTest, ATemporaryFileHasNoNameUntilItIsClosed) {
  auto [f, err] = TempFile::Create(dir_, "session.json.tmp");
  ASSERT_TRUE(err.ok()) << err.message();
  ASSERT_TRUE(f.Write("contents").ok());
  ASSERT_TRUE(f.Sync().ok());
  EXPECT_TRUE(Entries().empty());
  ASSERT_TRUE(f.Close().ok());
  const std::string name = BaseName(f.path());
  ASSERT_EQ(Entries(), std::set<std::string>{name});
  EXPECT_EQ(name.substr(0, 16), "session.json.tmp");
  EXPECT_EQ(name.find_first_not_of("0123456789", 16), std::string::npos) << name;
  EXPECT_EQ(ReadFile(f.path()).value, "contents");
  struct stat st {};
  ASSERT_EQ(stat(f.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto [g, g_err] = TempFile::Create(dir_, "other.tmp");
  ASSERT_TRUE(g_err.ok());
  ASSERT_TRUE(g.Write("x").ok());
  g.Abandon();
  EXPECT_EQ(Entries(), std::set<std::string>{name});
}

TEST_F(TempDirTest, MissingFilesAndOtherFailures) {
  auto [text, err] = ReadFile(dir_ + "/none");
  EXPECT_TRUE(err.Is(ErrNotExist()));
  EXPECT_EQ(err.message(), "open " + dir_ + "/none: no such file or directory");
  EXPECT_TRUE(Remove(dir_ + "/none").Is(ErrNotExist()));
  EXPECT_TRUE(Permissions(dir_ + "/none").err.Is(ErrNotExist()));

  ASSERT_TRUE(MkdirAll(dir_ + "/a/b/c", 0700).ok());
  ASSERT_TRUE(MkdirAll(dir_ + "/a/b/c", 0700).ok());
  EXPECT_EQ(Permissions(dir_ + "/a/b").value, 0700u);
  EXPECT_EQ(TempFile::Create(dir_ + "/nowhere", "x").err.message(),
            "open " + dir_ + "/nowhere: no such file or directory");
}

TEST_F(TempDirTest, ARequestFileMustBeARegularFile) {
  const std::string file = JoinPath(dir_, "request.json");
  std::ofstream(file) << "0123456789";
  const std::string link = JoinPath(dir_, "link.json");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  const std::string fifo = JoinPath(dir_, "fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    size_t limit;
    std::string want;  // the bytes, or the error
  };
  const Case cases[] = {
      {file, 100, "0123456789"},
      {file, 4, "0123"},
      {link, 100, "open " + link + ": not a regular file"},
      {dir_, 100, "open " + dir_ + ": not a regular file"},
      {"/dev/zero", 100, "open /dev/zero: not a regular file"},
      // Refused at once, without waiting for a writer.
      {fifo, 100, "open " + fifo + ": not a regular file"},
  };
  for (const Case& c : cases) {
    auto [data, err] = ReadRegularFile(c.path, c.limit);
    EXPECT_EQ(err ? err.message() : data, c.want) << c.path;
  }
  EXPECT_TRUE(ReadRegularFile(JoinPath(dir_, "missing"), 10).err.Is(ErrNotExist()));
}

}  // namespace
}  // namespace quelmo::lib::sys
