#include "checkup/short_error.h"

#include <gtest/gtest.h>

#include <string>

namespace quelmo::checkup {
namespace {

TEST(ShortErr, KeepsShortTailAndCutsLongText) {
  const std::string long_text(100, 'x');
  struct Case {
    std::string err;
    std::string want;
  };
  const Case cases[] = {
      {"Get \"https://h/health\": dial tcp 1.2.3.4:443: i/o timeout", "i/o timeout"},
      {"plain", "plain"},
      {": leading separator only", ": leading separator only"},
      {"a: " + long_text, ("a: " + long_text).substr(0, 80)},  // tail too long to keep alone
      {long_text, long_text.substr(0, 80)},
      // 78 ASCII bytes, then a three-byte character across the limit: cut before it.
      {std::string(78, 'y') + "中文", std::string(78, 'y')},
      // A tail too long to keep alone leaves the URL in sight, without its password.
      {"Get \"https://u:pw@h/health\": " + long_text,
       ("Get \"https://u:<redacted>@h/health\": " + long_text).substr(0, 80)},
  };
  for (const Case& c : cases) EXPECT_EQ(shortErr(lib::Error::New(c.err)), c.want) << c.err;
}

}  // namespace
}  // namespace quelmo::checkup
