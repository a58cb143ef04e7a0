/*
 * Runs one table of names through both Windows rules, recording for each whether it is reserved at
 * all and whether it is a device.
 */
#include "lib/sys/reserved_name.h"

#include <gtest/gtest.h>

namespace quelmo::lib::sys {
namespace {

TEST(WindowsReservedName, DevicesAndStreams) {
  struct Case {
    const char* name;
    bool reserved;
    bool device;
  };
  // Colon names are reserved without being devices; "CON .txt" and "aux." exercise the trimming of
  // blanks and dots, while COM0, COM10 and a bare LPT show that only a single digit from 1 to 9
  // makes a port.
  const Case cases[] = {
      {"CON", true, true},
      {"con.txt", true, true},
      {"Nul.tar.gz", true, true},
      {"COM1", true, true},
      {"lpt9.log", true, true},
      {"COM\xC2\xB9.txt", true, true},
      {"CON .txt", true, true},
      {"aux.", true, true},
      {"CONOUT$", true, true},
      {"report.pdf:x", true, false},
      {"a:b", true, false},
      {"COM0", false, false},
      {"COM10", false, false},
      {"CONSOLE.txt", false, false},
      {"nul-results.csv", false, false},
      {"report.pdf", false, false},
      {".profile", false, false},
      {"LPT", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsReservedName(c.name), c.reserved) << c.name;
    EXPECT_EQ(WindowsDeviceName(c.name), c.device) << c.name;
  }
}

}  // namespace
}  // namespace quelmo::lib::sys
