#include "lib/json/scanner.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "lib/byte_runs.h"
#include "lib/format.h"
#include "lib/hex.h"
#include "lib/json/codec.h"
#include "lib/strings.h"
#include "lib/utf8.h"

namespace quelmo::lib::json {

namespace {

// Deeper nesting than any record has is refused, as is a string or number
// longer than any field holds.
constexpr size_t kMaxDepth = 500;
constexpr size_t kMaxToken = 1 << 20;

constexpr size_t kBlock = 64 * 1024;

// Bytes a string holds as they are: not a quote, a backslash, a control
// character or the start of a multi-byte sequence.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; c++) t[c] = c != '"' && c != '\\';
  return t;
}();

const char* PlainRun(const char* p, const char* end) {
  return lib::byte_runs::PlainRun<'"', '\\'>(p, end, kPlain);
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

Scanner::Scanner(Reader& r) : r_(&r), buf_(kBlock, '\0') {}

Scanner::Scanner(std::string_view text)
    : block_(text.data()), p_(text.data()), end_(text.data() + text.size()), ended_(true) {}

bool Scanner::Fill() {
  if (ended_) return false;
  start_ += static_cast<size_t>(end_ - block_);
  for (;;) {
    ReadResult res = r_->Read(buf_.data(), buf_.size());
    if (res.err) read_err_ = res.err;
    if (res.err || res.eof) ended_ = true;
    block_ = p_ = buf_.data();
    end_ = block_ + res.n;
    if (res.n > 0) return true;
    if (ended_) return false;
  }
}

inline int Scanner::Peek() {
  if (p_ == end_ && !Fill()) return -1;
  return static_cast<unsigned char>(*p_);
}

inline int Scanner::Get() {
  if (p_ == end_ && !Fill()) return -1;
  return static_cast<unsigned char>(*p_++);
}

inline int Scanner::NextNonSpace() {
  int c = Get();
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = Get();
  return c;
}

void Scanner::SyntaxError(int c) {
  stop_ =
      c < 0 ? SyntaxErrorAt(0, std::nullopt) : SyntaxErrorAt(Offset() - 1, static_cast<char>(c));
  throw Stop{};
}

void Scanner::Fail(Error e) {
  stop_ = std::move(e);
  throw Stop{};
}

Error Scanner::Run(ScanSink& sink) {
  enum class Want { kValue, kValueOrEnd, kKey, kKeyOrEnd, kColon, kNext };
  // The enclosing containers, true for an object; bytes, not bits: read at every value.
  std::vector<char> open;
  try {
    // A byte order mark before the text is passed over.
    if (Peek() == 0xEF) {
      Get();
      if (int c = Get(); c != 0xBB) SyntaxError(c);
      if (int c = Get(); c != 0xBF) SyntaxError(c);
    }
    Want want = Want::kValue;
    for (;;) {
      const int c = NextNonSpace();
      bool closed = true;  // the innermost container, unless a scalar was read
      switch (want) {
        case Want::kKeyOrEnd:
          if (c == '}') break;
          [[fallthrough]];
        case Want::kKey:
          if (c != '"') SyntaxError(c);
          sink.Key(ScanString());
          want = Want::kColon;
          continue;
        case Want::kColon:
          if (c != ':') SyntaxError(c);
          want = Want::kValue;
          continue;
        case Want::kNext:
          if (c == ',') {
            want = open.back() ? Want::kKey : Want::kValue;
            continue;
          }
          if (c != (open.back() ? '}' : ']')) SyntaxError(c);
          break;
        case Want::kValueOrEnd:
          if (c == ']') break;
          [[fallthrough]];
        case Want::kValue:
          if (c == '{' || c == '[') {
            if (open.size() == kMaxDepth) {
              Fail(Errorf("json: nested deeper than %d levels", kMaxDepth));
            }
            open.push_back(c == '{');
            sink.Open(c == '{');
            want = c == '{' ? Want::kKeyOrEnd : Want::kValueOrEnd;
            continue;
          }
          Scalar(c, sink);
          closed = false;
          break;
      }
      // A value ended: a scalar, or the innermost container at its closing bracket.
      if (closed) {
        open.pop_back();
        sink.Close();
      }
      if (open.empty()) {
        if (int end = NextNonSpace(); end >= 0) SyntaxError(end);
        return {};
      }
      want = Want::kNext;
    }
  } catch (const Stop&) {
    return stop_;
  }
}

void Scanner::Scalar(int c, ScanSink& sink) {
  switch (c) {
    case '"':
      sink.String(ScanString());
      return;
    case 't':
      ScanLiteral("rue");
      sink.Bool(true);
      return;
    case 'f':
      ScanLiteral("alse");
      sink.Bool(false);
      return;
    case 'n':
      ScanLiteral("ull");
      sink.Null();
      return;
    default:
      if (c != '-' && !IsDigit(c)) SyntaxError(c);
      ScanNumber(c, sink);
  }
}

void Scanner::ScanLiteral(std::string_view rest) {
  for (char want : rest) {
    if (int c = Get(); c != want) SyntaxError(c);
  }
}

std::string_view Scanner::ScanString() {
  // Most strings lie whole in the block and hold nothing to unescape.
  const char* const stop = static_cast<size_t>(end_ - p_) > kMaxToken ? p_ + kMaxToken : end_;
  if (const char* run = PlainRun(p_, stop); run != end_ && *run == '"') {
    const std::string_view s(p_, static_cast<size_t>(run - p_));
    p_ = run + 1;
    return s;
  }
  ScanStringInto(token_);
  return token_;
}

void Scanner::ScanStringInto(std::string& out) {
  out.clear();
  // The first byte past the longest string that is read.
  const size_t limit = Offset() + kMaxToken;
  for (;;) {
    const size_t room = limit > Offset() ? limit - Offset() : 0;
    const char* stop = static_cast<size_t>(end_ - p_) > room ? p_ + room : end_;
    const char* run = PlainRun(p_, stop);
    out.append(p_, run);
    p_ = run;
    const int c = Peek();
    if (c < 0) SyntaxError(Get());
    if (c == '"') {
      p_++;
      return;
    }
    if (Offset() >= limit) {
      Fail(Errorf("json: string longer than %d bytes", kMaxToken));
    }
    if (kPlain[static_cast<size_t>(c)]) continue;  // the end of a block
    p_++;
    if (c == '\\') {
      ScanEscape(out, limit);
    } else if (c < 0x20) {
      SyntaxError(c);
    } else {
      ScanRune(c, out, limit);
    }
  }
}

int Scanner::StringByte(size_t limit) {
  const int c = Peek();
  if (c >= 0 && Offset() >= limit) {
    Fail(Errorf("json: string longer than %d bytes", kMaxToken));
  }
  return Get();
}

void Scanner::ScanEscape(std::string& out, size_t limit) {
  const int c = StringByte(limit);
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out.push_back(static_cast<char>(c));
      return;
    case 'b':
      out.push_back('\b');
      return;
    case 'f':
      out.push_back('\f');
      return;
    case 'n':
      out.push_back('\n');
      return;
    case 'r':
      out.push_back('\r');
      return;
    case 't':
      out.push_back('\t');
      return;
    case 'u':
      break;
    default:
      SyntaxError(c);
  }
  auto hex4 = [&] {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
      const int d = StringByte(limit);
      const int h = HexDigitValue(static_cast<char>(d));  // -1 past the end, too
      if (h < 0) SyntaxError(d);
      v = v << 4 | static_cast<uint32_t>(h);
    }
    return v;
  };
  uint32_t cp = hex4();
  if (cp >= 0xDC00 && cp <= 0xDFFF) SyntaxError(static_cast<unsigned char>(p_[-1]));
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // Only the pair's second half may follow.
    if (int d = StringByte(limit); d != '\\') SyntaxError(d);
    if (int d = StringByte(limit); d != 'u') SyntaxError(d);
    const uint32_t low = hex4();
    if (low < 0xDC00 || low > 0xDFFF) SyntaxError(static_cast<unsigned char>(p_[-1]));
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  AppendRune(out, cp);
}

// A multi-byte UTF-8 sequence whose first byte `c` was taken: only the
// well-formed ones are text.
void Scanner::ScanRune(int c, std::string& out, size_t limit) {
  int lo = 0x80, hi = 0xBF, more = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    more = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    more = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    more = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    SyntaxError(c);
  }
  out.push_back(static_cast<char>(c));
  for (; more > 0; more--) {
    const int d = StringByte(limit);
    if (d < lo || d > hi) SyntaxError(d);
    out.push_back(static_cast<char>(d));
    lo = 0x80;
    hi = 0xBF;
  }
}

// A whole number that fits 64 bits and ends within the block, as nearly all
// do, read where it lies; false, with nothing taken, for any other.
bool Scanner::ScanWholeInPlace(int c, ScanSink& sink) {
  const char* const first = p_ - 1;  // `c`, taken
  const char* q = p_;
  const bool negative = c == '-';
  if (negative) {
    if (q == end_ || !IsDigit(static_cast<unsigned char>(*q))) return false;
    c = static_cast<unsigned char>(*q++);
  }
  if (c != '0') {
    while (q != end_ && IsDigit(static_cast<unsigned char>(*q))) q++;
  }
  if (q == end_ || *q == '.' || *q == 'e' || *q == 'E') return false;
  if (negative) {
    int64_t v = 0;
    if (std::from_chars(first, q, v).ec != std::errc()) return false;
    p_ = q;
    sink.Int(v);
  } else {
    uint64_t v = 0;
    if (std::from_chars(first, q, v).ec != std::errc()) return false;
    p_ = q;
    sink.Uint(v);
  }
  return true;
}

void Scanner::ScanNumber(int c, ScanSink& sink) {
  if (ScanWholeInPlace(c, sink)) return;
  number_.clear();
  auto take = [&](int d) {
    if (number_.size() == kMaxToken) {
      Fail(Errorf("json: number longer than %d bytes", kMaxToken));
    }
    number_.push_back(static_cast<char>(d));
  };
  auto digits = [&] {
    while (IsDigit(Peek())) take(Get());
  };
  // A digit must come next; the byte that is not one is the error.
  auto digit = [&] {
    const int d = Get();
    if (!IsDigit(d)) SyntaxError(d);
    take(d);
  };
  const bool negative = c == '-';
  take(c);
  if (negative) {
    digit();
    c = static_cast<unsigned char>(number_.back());
  }
  if (c != '0') digits();
  bool whole = true;
  if (Peek() == '.') {
    take(Get());
    digit();
    digits();
    whole = false;
  }
  if (int e = Peek(); e == 'e' || e == 'E') {
    take(Get());
    if (int s = Peek(); s == '+' || s == '-') take(Get());
    digit();
    digits();
    whole = false;
  }
  const char* first = number_.data();
  const char* last = first + number_.size();
  // Whole numbers that fit 64 bits stay exact; the rest are doubles.
  if (whole) {
    if (negative) {
      int64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) return sink.Int(v);
    } else {
      uint64_t v = 0;
      if (std::from_chars(first, last, v).ec == std::errc()) return sink.Uint(v);
    }
  }
  const double v = std::strtod(first, nullptr);
  if (!std::isfinite(v)) {
    Fail(Errorf("json: number %s is out of range", Shorten(number_, 40)));
  }
  sink.Float(v);
}

}  // namespace quelmo::lib::json
