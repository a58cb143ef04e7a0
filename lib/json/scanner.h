// Reading JSON text in blocks as it arrives and handing each value to a sink,
// with no copy of the text held. Text beyond what any daemon or server answer
// holds is refused where it stands: nesting deeper than 500 levels, a string
// or number longer than 1 MiB.
//
// The first problem in the text ends the reading: text that is not JSON, a
// number too large for a double, or a limit. Its error names the byte it was
// met at, which is the same whatever pieces the text arrived in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/io.h"

namespace quelmo::lib::json {

// Where the values go, in document order. A string handed over is valid
// until the call returns: most are read in place, in the block read last.
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  virtual void Null() = 0;
  virtual void Bool(bool v) = 0;
  virtual void Int(int64_t v) = 0;
  virtual void Uint(uint64_t v) = 0;
  virtual void Float(double v) = 0;
  virtual void String(std::string_view v) = 0;
  virtual void Key(std::string_view v) = 0;
  // An object (or array) begins; Close ends the innermost one.
  virtual void Open(bool object) = 0;
  virtual void Close() = 0;
};

class Scanner {
 public:
  // Text read from `r` up to its end; a failure of `r` ends the text there
  // and is kept in read_err().
  explicit Scanner(Reader& r);
  // Text at hand, read in place.
  explicit Scanner(std::string_view text);
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // Reads one value up to the end of the text; the error that ended it early.
  Error Run(ScanSink& sink);
  const Error& read_err() const { return read_err_; }

 private:
  struct Stop {};  // thrown to end the scan; the error is in stop_

  int Peek();          // the next byte, -1 at the end of the text
  int Get();           // the same, taken
  int NextNonSpace();  // taken, white space skipped
  bool Fill();         // false at the end of the text
  size_t Offset() const { return start_ + static_cast<size_t>(p_ - block_); }

  void Scalar(int c, ScanSink& sink);
  std::string_view ScanString();
  void ScanStringInto(std::string& out);
  void ScanEscape(std::string& out, size_t limit);
  void ScanRune(int c, std::string& out, size_t limit);
  int StringByte(size_t limit);
  void ScanNumber(int c, ScanSink& sink);
  bool ScanWholeInPlace(int c, ScanSink& sink);
  void ScanLiteral(std::string_view rest);

  // End the scan: text that is not JSON at the byte `c` just taken (or at
  // the end of the text when -1), or another error.
  [[noreturn]] void SyntaxError(int c);
  [[noreturn]] void Fail(Error e);

  Reader* r_ = nullptr;
  std::string buf_;  // the block read last (when reading from r_)
  const char* block_ = nullptr;
  const char* p_ = nullptr;  // next byte
  const char* end_ = nullptr;
  size_t start_ = 0;  // offset in the text of block_
  bool ended_ = false;
  Error read_err_;
  Error stop_;
  std::string token_;   // the string being read, unless it is read in place
  std::string number_;  // the number being read
};

}  // namespace quelmo::lib::json
