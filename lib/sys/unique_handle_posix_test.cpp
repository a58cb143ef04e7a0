#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "lib/sys/unique_handle.h"

namespace quelmo::lib::sys {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

int OpenNull() { return ::open("/dev/null", O_RDWR | O_CLOEXEC); }

// Every owner closes what it holds exactly once: a descriptor left open leaks,
// and one closed twice may by then belong to another file.
TEST(UniqueHandle, ClosesWhatItOwnsOnceAndHandsItOverOnAMove) {
  int dropped = -1;
  {
    UniqueHandle h(OpenNull());
    ASSERT_TRUE(h.valid());
    dropped = h.fd();
  }
  EXPECT_FALSE(IsOpen(dropped));

  UniqueHandle kept(OpenNull());
  UniqueHandle replaced(OpenNull());
  const int kept_fd = kept.fd();
  const int replaced_fd = replaced.fd();
  replaced = std::move(kept);
  EXPECT_FALSE(kept.valid());
  EXPECT_FALSE(IsOpen(replaced_fd));
  ASSERT_EQ(replaced.fd(), kept_fd);
  EXPECT_TRUE(IsOpen(kept_fd));

  UniqueHandle moved(std::move(replaced));
  EXPECT_FALSE(replaced.valid());
  EXPECT_TRUE(moved.WriteAll("bytes", "/dev/null").ok());
  EXPECT_TRUE(moved.Close("/dev/null").ok());
  EXPECT_FALSE(moved.valid());
  EXPECT_FALSE(IsOpen(kept_fd));
  // A second Close reaches no descriptor, which may by now be another file's.
  EXPECT_EQ(moved.Close("/dev/null").message(), "close /dev/null: bad file descriptor");

  EXPECT_FALSE(UniqueHandle(-1).valid());
}

}  // namespace
}  // namespace quelmo::lib::sys
