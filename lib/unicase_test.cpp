#include "lib/unicase.h"

#include <gtest/gtest.h>

namespace quelmo::lib {
namespace {

TEST(UnicaseTest, ToLower) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"Alpha-01.LAN", "alpha-01.lan"},
      {"ÀÉÎÕÜ Ÿ", "àéîõü ÿ"},
      {"ĀĂĄ āăą", "āăą āăą"},  // alternating pairs: only the capitals move
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},  // no final-sigma rule
      {"ДОМ Київ", "дом київ"},
      {"İ", "i"},  // simple mapping: no combining dot
      {"ẞ", "ß"},
      {"\u212A", "k"},  // Kelvin sign
      {"Ⓐ𐐀", "ⓐ𐐨"},     // enclosed letters and the Deseret block
      {"北京 NAS", "北京 nas"},
      {"a\xff"
       "B",
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToLower(c.in), c.want) << c.in;
}

TEST(UnicaseTest, EqualFold) {
  struct Case {
    std::string a, b;
    bool want;
  };
  const Case cases[] = {
      {"", "", true},
      {"NAS.Ovrel.Example", "nas.ovrel.example", true},
      {"\u212A", "k", true},
      {"ſ", "S", true},
      {"ς", "Σ", true},
      {"ẞ", "ß", true},
      {"ß", "SS", false},
      {"nas", "nas2", false},
      {"nas", "na", false},
      {"İ", "i", false},
      {"phone", "phöne", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(EqualFold(c.b, c.a), c.want) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace quelmo::lib
