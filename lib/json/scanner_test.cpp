/*
 * Tests the streaming JSON scanner by recording, through a logging sink, every value it hands on
 * and comparing that log and the error message with the expected ones. Each text is scanned once
 * in place and again through a PieceReader in blocks of several sizes. The same log and message
 * must come out every time, so values, escapes, UTF-8 sequences and error offsets cannot depend on
 * where block boundaries fall. Limits and a failing reader are checked separately.
 */
#include "lib/json/scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/format.h"
#include "testing/piece_reader.h"

namespace quelmo::lib::json {
namespace {

// Writes down every value it is handed, so two scans can be compared.
class Log : public ScanSink {
 public:
  void Null() override { out += "null "; }
  void Bool(bool v) override { out += v ? "true " : "false "; }
  // Whole numbers are logged with an i or u mark, so a case shows whether Int or Uint received the
  // value.
  void Int(int64_t v) override { out += Sprintf("i%d ", v); }
  void Uint(uint64_t v) override { out += Sprintf("u%d ", v); }
  void Float(double v) override { out += Sprintf("f%v ", v); }
  void String(std::string_view v) override { out += Sprintf("%q ", v); }
  void Key(std::string_view v) override { out += Sprintf("%q: ", v); }
  void Open(bool object) override { out += object ? "{ " : "[ "; }
  // Arrays and objects both close as "} ", since Close does not say which one ends; the expected
  // logs use a brace for both.
  void Close() override { out += "} "; }
  std::string out;
};

// The sink gets each value as it is read, so values holds whatever came before an error; err is
// the expected message, empty when the scan succeeds.
struct Case {
  std::string text;
  std::string values;  // what the scan hands on
  std::string err;
};

// Scans `c.text` whole and in pieces of every small size, so that each
// multi-byte sequence, escape and number is also split at each of its bytes:
// all must read the same.
void ExpectScans(const Case& c) {
  Log whole;
  EXPECT_EQ(Scanner(c.text).Run(whole).message(), c.err) << c.text;
  EXPECT_EQ(whole.out, c.values) << c.text;
  // Piece sizes 1 through 7 move the block boundaries against each token; the log and the message
  // must match the in-place scan for every size.
  for (size_t piece = 1; piece <= 7; piece++) {
    testing::PieceReader r(c.text, piece);
    Scanner s(r);
    Log got;
    EXPECT_EQ(s.Run(got).message(), c.err) << c.text << " in pieces of " << piece;
    EXPECT_EQ(got.out, c.values) << c.text << " in pieces of " << piece;
    // The PieceReader here is given no error, so a syntax error or a limit must never appear as a
    // read failure.
    EXPECT_FALSE(s.read_err()) << c.text;
  }
}

TEST(JsonScanner, StringsAcrossPieces) {
  const Case cases[] = {
      {R"({"a":"b","":[]})", R"({ "a": "b" "": [ } } )", ""},
      {"\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"", "\"é中😀\" ", ""},
      {R"("\u00e9\u4e2d\ud83d\ude00\uD83D\uDE00")", "\"é中😀😀\" ", ""},
      {R"("\"\\\/\b\f\n\r\t\u0000x")", R"("\"\\/\b\f\n\r\t\x00x" )", ""},
      // A long plain run is read in words; a quote or escape in any place ends it.
      {"\"" + std::string(37, 'a') + "\\n" + std::string(5, 'b') + "\"",
       "\"" + std::string(37, 'a') + "\\n" + std::string(5, 'b') + "\" ", ""},
      // Only well-formed UTF-8 is text: the byte that breaks a sequence is named.
      {"\"a\xC3(\"", "", R"(invalid character '(' at offset 3 in JSON input)"},
      {"\"\xC0\x80\"", "", R"(invalid character 'À' at offset 1 in JSON input)"},
      {"\"\xE0\x80\x80\"", "", R"(invalid character '\u0080' at offset 2 in JSON input)"},
      {"\"\xED\xA0\x80\"", "", R"(invalid character '\u00a0' at offset 2 in JSON input)"},
      {"\"\xF4\x90\x80\x80\"", "", R"(invalid character '\u0090' at offset 2 in JSON input)"},
      {"\"\xF0\x9F\x98\"", "", R"(invalid character '\"' at offset 4 in JSON input)"},
      {"\"\xF0\x9F\x98", "", "unexpected end of JSON input"},
      // Surrogates only in pairs.
      {R"("\ud800")", "", R"(invalid character '\"' at offset 7 in JSON input)"},
      {R"("\ud800\u0041")", "", R"(invalid character '1' at offset 12 in JSON input)"},
      {R"("\udc00")", "", R"(invalid character '0' at offset 6 in JSON input)"},
      {R"("\ud800x")", "", R"(invalid character 'x' at offset 7 in JSON input)"},
      {R"("\u12g4")", "", R"(invalid character 'g' at offset 5 in JSON input)"},
      {R"("\x")", "", R"(invalid character 'x' at offset 2 in JSON input)"},
      {"\"a\tb\"", "", R"(invalid character '\t' at offset 2 in JSON input)"},
      {R"("abc)", "", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) ExpectScans(c);
}

// Runs of plain bytes are read many at a time: whatever ends one is found at
// each place in and across those blocks.
TEST(JsonScanner, ARunEndsWhereverItsLastByteStands) {
  // A byte or sequence placed inside a run, what it must log as, and the error it must raise, if
  // any.
  struct Stop {
    std::string in, values, err;  // err: with %d for the offset of the stop
  };
  const Stop stops[] = {
      {"\\\"", "\\\"", ""},
      {"\\\\", "\\\\", ""},
      {"\xC3\xA9", "é", ""},
      {"\x7F", "\\x7f", ""},
      {"\x01", "", "invalid character '\\x01' at offset %d in JSON input"},
  };
  // The stop takes every position from 0 to 33 in the run, so it falls at each place within and
  // across the blocks the scanner reads.
  for (size_t at = 0; at < 34; at++) {
    const std::string before(at, 'a'), after(5, 'b');
    for (const Stop& stop : stops) {
      Case c{"\"" + before + stop.in + after + "\"", "\"" + before + stop.values + after + "\" ",
             ""};
      if (!stop.err.empty()) {
        c.values = "";
        // The opening quote is byte 0 and `at` 'a's follow it, so the stop byte is at at + 1; with
        // at = 0 the offset is 1.
        c.err = Sprintf(stop.err.c_str(), at + 1);
      }
      ExpectScans(c);
    }
  }
}

TEST(JsonScanner, NumbersAndLiterals) {
  // A non-negative whole number goes to Uint and a negative one to Int, with -0 as i0. 1e-400
  // reads as 0, but 1e400 is an error. "01" hands on u0 and then fails at the second digit,
  // because a leading zero ends the number.
  const Case cases[] = {
      {"[0,-0,18446744073709551615,-9223372036854775808]",
       "[ u0 i0 u18446744073709551615 i-9223372036854775808 } ", ""},
      // Whole numbers past 64 bits are doubles.
      {"[18446744073709551616,-9223372036854775809]",
       "[ f1.8446744073709552e+19 f-9.223372036854776e+18 } ", ""},
      {"[1.5,-2.5e3,1E-2,1e+2,1e-400,0.1]", "[ f1.5 f-2500 f0.01 f100 f0 f0.1 } ", ""},
      {"[1e400]", "[ ", "json: number 1e400 is out of range"},
      {"[-1e400]", "[ ", "json: number -1e400 is out of range"},
      {"[true,false,null]", "[ true false null } ", ""},
      {"01", "u0 ", "invalid character '1' at offset 1 in JSON input"},
      {"1.x", "", "invalid character 'x' at offset 2 in JSON input"},
      {"-a", "", "invalid character 'a' at offset 1 in JSON input"},
      {"1e+", "", "unexpected end of JSON input"},
      {"+1", "", "invalid character '+' at offset 0 in JSON input"},
      {"[.5]", "[ ", "invalid character '.' at offset 1 in JSON input"},
      {"tru", "", "unexpected end of JSON input"},
      {"nulL", "", "invalid character 'L' at offset 3 in JSON input"},
  };
  for (const Case& c : cases) ExpectScans(c);
}

TEST(JsonScanner, Structure) {
  // A byte-order mark is skipped only when it is whole. The second value in "{} {}" fails at its
  // first byte, because a text holds one value.
  const Case cases[] = {
      {" \t\r\n{ \"a\" : [ 1 , { } ] } \n", R"({ "a": [ u1 { } } } )", ""},
      {"\xEF\xBB\xBF[]", "[ } ", ""},
      {"\xEF\xBBx[]", "", R"(invalid character 'x' at offset 2 in JSON input)"},
      {"[1,]", "[ u1 ", "invalid character ']' at offset 3 in JSON input"},
      {R"({"a":1,})", R"({ "a": u1 )", "invalid character '}' at offset 7 in JSON input"},
      {R"({"a" 1})", R"({ "a": )", "invalid character '1' at offset 5 in JSON input"},
      {R"({1:2})", "{ ", "invalid character '1' at offset 1 in JSON input"},
      {"[}", "[ ", "invalid character '}' at offset 1 in JSON input"},
      {"[1 2]", "[ u1 ", "invalid character '2' at offset 3 in JSON input"},
      {"{} {}", "{ } ", "invalid character '{' at offset 3 in JSON input"},
      {"[[]", "[ [ } ", "unexpected end of JSON input"},
      {"", "", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) ExpectScans(c);
}

// A string or number at the longest a text may hold is read; one byte more
// is refused, whatever it is made of.
TEST(JsonScanner, LimitsAtTheirEdge) {
  const size_t kMax = 1 << 20;
  const std::string longest(kMax, 'a');
  // "\n" pairs up to kMax written bytes: the limit counts the text as written, so this case passes
  // with half as many decoded bytes.
  const std::string escapes = [&] {
    std::string s;
    while (s.size() + 2 <= kMax) s += "\\n";
    return s;
  }();
  struct LimitCase {
    std::string text;
    std::string err;
  };
  // kMax - 1 letters plus the two-byte "\n" or "é" make kMax + 1 written bytes and are refused,
  // while kMax - 2 letters plus "é" make exactly kMax and pass. "0." with kMax - 2 digits is kMax
  // bytes long.
  const LimitCase cases[] = {
      {std::string("\"") + longest + "\"", ""},
      {std::string("\"") + longest + "a\"", "json: string longer than 1048576 bytes"},
      {std::string("\"") + longest.substr(1) + "\\n\"", "json: string longer than 1048576 bytes"},
      {std::string("\"") + escapes + "\"", ""},
      {std::string("\"") + longest.substr(2) + "\xC3\xA9\"", ""},
      {std::string("\"") + longest.substr(1) + "\xC3\xA9\"",
       "json: string longer than 1048576 bytes"},
      {"0." + std::string(kMax - 2, '1'), ""},
      {"0." + std::string(kMax - 1, '1'), "json: number longer than 1048576 bytes"},
      {std::string(500, '[') + std::string(500, ']'), ""},
      {std::string(501, '['), "json: nested deeper than 500 levels"},
  };
  for (const LimitCase& c : cases) {
    // Pieces of 3 bytes spread a long token over many blocks, and pieces of 64 KiB (64 << 10) put
    // it in a few large ones; the limits must hold both ways.
    for (size_t piece : {size_t{3}, size_t{64 << 10}}) {
      testing::PieceReader r(c.text, piece);
      Scanner s(r);
      Log got;
      EXPECT_EQ(s.Run(got).message(), c.err) << c.text.substr(0, 20) << " in pieces of " << piece;
    }
  }
}

TEST(JsonScanner, AFailedReadEndsTheText) {
  // The reader fails partway through the second string. Run reports only an early end of text, the
  // values before it stay in the log, and read_err keeps the reader's own error.
  testing::PieceReader r(R"(["a","b)", 3, Error::New("connection reset"));
  Scanner s(r);
  Log got;
  EXPECT_EQ(s.Run(got).message(), "unexpected end of JSON input");
  EXPECT_EQ(got.out, R"([ "a" )");
  EXPECT_EQ(s.read_err().message(), "connection reset");
}

}  // namespace
}  // namespace quelmo::lib::json
