/*
 * Tests ReadRegularFile on POSIX: it reads files up to a byte limit, refuses larger ones with
 * ErrTooLarge, refuses links, directories, pipes, sockets and devices with ErrNotRegular and an
 * empty value, and reports a missing path as ErrNotExist. Each test builds its inputs inside a
 * fresh temporary directory owned by the fixture.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "lib/sys/file.h"
#include "lib/sys/path_error.h"
#include "testing/temp_dir.h"

namespace quelmo::lib::sys {
namespace {

class ReadRegularFileTest : public ::testing::Test {
 protected:
  // An empty dir_ means no temporary directory exists, and every path below would then start at
  // the file system root.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  std::string Write(const std::string& name, const std::string& data) {
    std::string path = tmp_.Join(name);
    testing::WriteText(path, data);
    return path;
  }

  testing::TempDir tmp_{"regular"};
  // Declared after tmp_ so that it is initialized from a directory that already exists; swapping
  // the two members would call path() on an unconstructed TempDir.
  const std::string dir_ = tmp_.path();
};

TEST_F(ReadRegularFileTest, ReadsFilesUpToTheLimit) {
  EXPECT_EQ(ReadRegularFile(Write("small", "{}"), 8).value, "{}");
  EXPECT_EQ(ReadRegularFile(Write("exact", std::string(8, 'x')), 8).value, std::string(8, 'x'));
  EXPECT_EQ(ReadRegularFile(Write("empty", ""), 8).value, "");
  // Nine bytes against a limit of 8 is one past it, while the exact case above shows 8 of 8 is
  // still accepted.
  auto over = ReadRegularFile(Write("over", std::string(9, 'x')), 8);
  EXPECT_TRUE(over.err.Is(ErrTooLarge())) << over.err.message();
}

TEST_F(ReadRegularFileTest, RefusesEverythingButARegularFile) {
  const std::string target = Write("target", "secret");
  // The link points at a readable regular file, so refusing it shows that links are not followed.
  ASSERT_EQ(symlink(target.c_str(), (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir_ + "/dir").c_str(), (dir_ + "/dirlink").c_str()), 0);
  // Nobody writes to the pipe: a reader that opened it normally would wait.
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = dir_ + "/sock";
  // sun_path has a fixed size and must keep room for a terminating NUL, which the zeroed addr
  // already supplies.
  ASSERT_LT(sock_path.size(), sizeof(addr.sun_path));
  sock_path.copy(addr.sun_path, sock_path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

  for (const std::string& path : {dir_ + "/link", dir_ + "/dir", dir_ + "/dirlink", dir_ + "/fifo",
                                  sock_path, std::string("/dev/null")}) {
    auto got = ReadRegularFile(path, 1 << 16);
    EXPECT_TRUE(got.err.Is(ErrNotRegular())) << path << ": " << got.err.message();
    // Nothing is read even from the link whose target holds data.
    EXPECT_EQ(got.value, "") << path;
  }
  close(sock);
}

TEST_F(ReadRegularFileTest, AMissingFileIsNotExist) {
  auto got = ReadRegularFile(dir_ + "/missing", 8);
  EXPECT_TRUE(got.err.Is(ErrNotExist())) << got.err.message();
}

}  // namespace
}  // namespace quelmo::lib::sys
