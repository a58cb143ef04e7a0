#include "lib/sys/reserved_name.h"

#include <gtest/gtest.h>

namespace quelmo::lib::sys {
namespace {

TEST(WindowsReservedName, DevicesAndStreams) {
  struct Case {
    const char* name;
    bool reserved;
  };
  const Case cases[] = {
      {"CON", true},          {"con.txt", true},      {"Nul.tar.gz", true},
      {"COM1", true},         {"lpt9.log", true},     {"COM\xC2\xB9.txt", true},
      {"CON .txt", true},     {"aux.", true},         {"CONOUT$", true},
      {"report.pdf:x", true}, {"a:b", true},          {"COM0", false},
      {"COM10", false},       {"CONSOLE.txt", false}, {"nul-results.csv", false},
      {"report.pdf", false},  {".profile", false},    {"LPT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsReservedName(c.name), c.reserved) << c.name;
  }
}

}  // namespace
}  // namespace quelmo::lib::sys
