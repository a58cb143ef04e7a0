/*
 * Table tests for the number and boolean parsers, checking the error kind and, on success, the
 * parsed value, with each input named in the failure message.
 */
#include "lib/flag/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quelmo::lib::flag {
namespace {

TEST(FlagNumber, Int) {
  // The cases cover each base prefix, the int64_t limits and one past each, and syntax that must
  // fail: an empty string, a lone sign, the digit 8 after an octal 0, underscores at either end or
  // doubled, and a leading space, which is not trimmed.
  struct Case {
    const char* in;
    NumError err;
    int64_t want;
  } cases[] = {
      {"0", NumError::kNone, 0},
      {"-42", NumError::kNone, -42},
      {"+7", NumError::kNone, 7},
      {"0x1F", NumError::kNone, 31},
      {"0o17", NumError::kNone, 15},
      {"017", NumError::kNone, 15},
      {"0b101", NumError::kNone, 5},
      {"1_000", NumError::kNone, 1000},
      {"9223372036854775807", NumError::kNone, std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", NumError::kNone, std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", NumError::kRange, 0},
      {"-9223372036854775809", NumError::kRange, 0},
      {"99999999999999999999999", NumError::kRange, 0},
      {"", NumError::kSyntax, 0},
      {"-", NumError::kSyntax, 0},
      {"08", NumError::kSyntax, 0},
      {"0x", NumError::kSyntax, 0},
      {"1_", NumError::kSyntax, 0},
      {"_1", NumError::kSyntax, 0},
      {"1__0", NumError::kSyntax, 0},
      {"12a", NumError::kSyntax, 0},
      {" 1", NumError::kSyntax, 0},
  };
  for (const Case& c : cases) {
    int64_t got = 0;
    EXPECT_EQ(ParseInt(c.in, got), c.err) << c.in;
    // On error only the kind is checked.
    if (c.err == NumError::kNone) {
      EXPECT_EQ(got, c.want) << c.in;
    }
  }
}

TEST(FlagNumber, Uint) {
  // ParseUint takes no sign, so "+1" and "-1" are syntax errors; "0XfF" shows that prefix and
  // digits ignore case.
  struct Case {
    const char* in;
    NumError err;
    uint64_t want;
  } cases[] = {
      {"65535", NumError::kNone, 65535},
      {"18446744073709551615", NumError::kNone, std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", NumError::kRange, 0},
      {"0XfF", NumError::kNone, 255},
      {"-1", NumError::kSyntax, 0},
      {"+1", NumError::kSyntax, 0},
  };
  for (const Case& c : cases) {
    uint64_t got = 0;
    EXPECT_EQ(ParseUint(c.in, got), c.err) << c.in;
    if (c.err == NumError::kNone) {
      EXPECT_EQ(got, c.want) << c.in;
    }
  }
}

TEST(FlagNumber, Float) {
  // "0x1" fails because hex floats need a p exponent; "1e-400" underflows to zero without error
  // while "1e400" is out of range; "-nan" fails since only unsigned nan is accepted.
  struct Case {
    const char* in;
    NumError err;
    double want;
  } cases[] = {
      {"1.5", NumError::kNone, 1.5},
      {"-.5", NumError::kNone, -0.5},
      {"5.", NumError::kNone, 5},
      {"1e3", NumError::kNone, 1000},
      {"1_000.5", NumError::kNone, 1000.5},
      {"0x1p-2", NumError::kNone, 0.25},
      {"+Inf", NumError::kNone, std::numeric_limits<double>::infinity()},
      {"-infinity", NumError::kNone, -std::numeric_limits<double>::infinity()},
      {"1e-400", NumError::kNone, 0},
      {"1e400", NumError::kRange, 0},
      {"0x1", NumError::kSyntax, 0},
      {"1e", NumError::kSyntax, 0},
      {".", NumError::kSyntax, 0},
      {"-nan", NumError::kSyntax, 0},
      {"1.5x", NumError::kSyntax, 0},
      {"", NumError::kSyntax, 0},
  };
  for (const Case& c : cases) {
    double got = -1;
    EXPECT_EQ(ParseFloat(c.in, got), c.err) << c.in;
    if (c.err == NumError::kNone) {
      EXPECT_EQ(got, c.want) << c.in;
    }
  }
  // NaN is checked apart because it never compares equal, so the table's EXPECT_EQ cannot test it.
  double nan = 0;
  ASSERT_EQ(ParseFloat("NaN", nan), NumError::kNone);
  EXPECT_TRUE(std::isnan(nan));
}

TEST(FlagNumber, Bool) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    bool b = false;
    EXPECT_EQ(ParseBool(t, b), NumError::kNone) << t;
    EXPECT_TRUE(b) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool b = true;
    EXPECT_EQ(ParseBool(f, b), NumError::kNone) << f;
    EXPECT_FALSE(b) << f;
  }
  // Empty text, words outside the lists, mixed case and other digits are all rejected.
  for (const char* bad : {"", "yes", "tRUE", "2"}) {
    bool b = false;
    EXPECT_EQ(ParseBool(bad, b), NumError::kSyntax) << bad;
  }
}

}  // namespace
}  // namespace quelmo::lib::flag
