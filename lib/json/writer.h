// JSON text with the byte-exact conventions every output of the program shares:
// optional two-space style indent, optional HTML escaping of < > &, U+2028 and
// U+2029 always escaped, shortest round-trip floats.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"
#include "lib/io.h"

namespace quelmo::lib::json {

// A byte a string holds as it is in the written text, with or without HTML
// escaping: printable ASCII other than the quote and the backslash.
constexpr bool WrittenAsIs(unsigned char c, bool escape_html) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' &&
         !(escape_html && (c == '<' || c == '>' || c == '&'));
}

// A member name written in the program, checked when it is compiled to need
// no escaping of any kind, so that it is written as it stands: a large
// status has a hundred thousand of them.
class Name {
 public:
  template <size_t N>
  consteval Name(const char (&name)[N]) : text_(name, N - 1) {
    for (char c : text_) {
      if (!WrittenAsIs(static_cast<unsigned char>(c), true)) {
        throw "a member name that would need escaping";  // stops the build
      }
    }
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

struct WriterOptions {
  bool escape_html = true;
  std::string indent;  // empty: compact
  // When set, the text goes out to it in pieces as it is written, so a large
  // document is never held whole; Flush sends the rest.
  lib::Writer* sink = nullptr;
};

class Writer {
 public:
  explicit Writer(WriterOptions options = {}) : opt_(std::move(options)) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  void Key(Name name);
  void String(std::string_view s);
  void Int(int64_t v);
  void Uint(uint64_t v);
  void Double(double v);
  void Bool(bool v);
  void Null();
  // A complete JSON text written as a value, re-indented and re-escaped to match.
  void Raw(std::string_view json);

  // Without a sink: the text so far.
  std::string take() { return out_.Take(); }

  // Sends what is left to the sink, then a trailing text; the first error of
  // the sink, which also ends all further output.
  Error Flush(std::string_view trailer = {});

 private:
  void BeforeValue();
  void Newline(size_t depth);
  void Open(char c);
  void Close(char c);
  void Send();

  // Text built in place, without the string type's checks on every byte:
  // a large status is millions of small puts.
  class Buffer {
   public:
    [[gnu::always_inline]] void Put(char c) {
      if (used_ == text_.size()) Grow(1);
      text_[used_++] = c;
    }
    [[gnu::always_inline]] void Put(std::string_view s) {
      if (s.empty()) return;  // an empty view may hold no pointer, which memcpy must not get
      if (text_.size() - used_ < s.size()) Grow(s.size());
      std::memcpy(text_.data() + used_, s.data(), s.size());
      used_ += s.size();
    }
    std::string_view View() const { return {text_.data(), used_}; }
    size_t size() const { return used_; }
    void Clear() { used_ = 0; }
    std::string Take() {
      text_.resize(used_);
      used_ = 0;
      return std::move(text_);
    }

   private:
    void Grow(size_t n) { text_.resize(std::max(2 * text_.size(), used_ + n)); }
    std::string text_;  // [0, used_) written, the rest room
    size_t used_ = 0;
  };

  WriterOptions opt_;
  Error sink_err_;
  Buffer out_;
  std::string indents_;  // a line break and the indent of the deepest level so far
  struct Level {
    bool empty = true;
  };
  std::vector<Level> stack_;
  bool after_key_ = false;
};

// Appends s as a quoted JSON string.
void AppendString(std::string& out, std::string_view s, bool escape_html);

// The same JSON document with DEL and the C1 controls, which can only stand
// inside its strings, written as \u escapes: safe to show on a terminal.
std::string TerminalSafe(std::string_view json);

// A float as the daemon writes it: the shortest digits that read back to the
// same value; exponent form below 1e-6 and from 1e21, as "1e-7" / "1e+21".
std::string FormatFloat(double v);

}  // namespace quelmo::lib::json
