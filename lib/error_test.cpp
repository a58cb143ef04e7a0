/*
 * Wrapping with %w in Errorf keeps each wrapped error reachable: Is matches a cause by identity
 * through every level, and As finds a typed payload. %v copies only the text, and a
 * default-constructed Error stands for success.
 */
#include "lib/error.h"

#include <gtest/gtest.h>

#include "lib/format.h"

namespace quelmo::lib {
namespace {

struct Payload {
  int status;
};

TEST(Error, WrapKeepsSentinelAndPayloadReachable) {
  const Error sentinel = Error::New("quelmod is not running");
  Error typed = Error::WithPayload("accounts: denied", Payload{401});
  // The inner Errorf wraps the sentinel and the outer one wraps the inner, so Is has to walk two
  // levels of causes.
  Error outer = Errorf("logging in: %w", Errorf("%w (socket %s)", sentinel, "127.0.0.1:1"));
  EXPECT_EQ(outer.message(), "logging in: quelmod is not running (socket 127.0.0.1:1)");
  EXPECT_TRUE(outer.Is(sentinel));
  EXPECT_FALSE(outer.Is(Error::New("quelmod is not running")));  // identity, not text
  // No error in this chain was made with a payload, so As finds nothing.
  EXPECT_EQ(outer.As<Payload>(), nullptr);

  Error wrapped = Errorf("minting: %w", typed);
  ASSERT_NE(wrapped.As<Payload>(), nullptr);
  EXPECT_EQ(wrapped.As<Payload>()->status, 401);
  // %v shows the text but does not keep the cause.
  EXPECT_FALSE(Errorf("x: %v", sentinel).Is(sentinel));
}

TEST(Error, EmptyIsSuccess) {
  Error ok;
  // Converting to bool gives false exactly when ok() is true.
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.message(), "");
  EXPECT_FALSE(ok.Is(Error::New("x")));
}

}  // namespace
}  // namespace quelmo::lib
