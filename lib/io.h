// Byte streams: files are never held whole in memory, so bodies, downloads and
// uploads move through these in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/error.h"

namespace quelmo::lib {

struct ReadResult {
  size_t n = 0;      // bytes placed in the buffer
  bool eof = false;  // no more data will come
  Error err;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to `size` bytes. Returns n > 0, or eof, or an error.
  virtual ReadResult Read(char* buf, size_t size) = 0;
  // The process's file descriptor behind the stream, or -1 (terminal checks).
  virtual int Fd() const { return -1; }
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual Error Write(std::string_view data) = 0;
  virtual int Fd() const { return -1; }
};

class ReadCloser : public Reader {
 public:
  virtual void Close() = 0;
};

class StringReader : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  ReadResult Read(char* buf, size_t size) override;
  void Rewind() { pos_ = 0; }

 private:
  std::string data_;
  size_t pos_ = 0;
};

class StringWriter : public Writer {
 public:
  Error Write(std::string_view data) override {
    out_.append(data);
    return {};
  }
  const std::string& str() const { return out_; }
  void clear() { out_.clear(); }

 private:
  std::string out_;
};

// Reads at most `limit` bytes of `r`, then reports the end.
class LimitReader : public Reader {
 public:
  LimitReader(Reader& r, int64_t limit) : r_(r), left_(limit) {}
  ReadResult Read(char* buf, size_t size) override;

 private:
  Reader& r_;
  int64_t left_;
};

// Reads `r`, which is to hold `size` bytes: an end before them is the error
// `short_end` instead (a file that shrank while it was read).
class SizedReader : public Reader {
 public:
  SizedReader(Reader& r, int64_t size, Error short_end)
      : r_(r), left_(size), short_end_(std::move(short_end)) {}
  ReadResult Read(char* buf, size_t size) override;

 private:
  Reader& r_;
  int64_t left_;
  Error short_end_;
};

// Reads everything up to `limit` bytes; more is left unread.
Result<std::string> ReadAll(Reader& r, int64_t limit = INT64_MAX);

// ReadAll for callers that want what came before an error too (a cut body still
// explains something): appends to `out`, up to `limit` bytes, and returns the error.
Error ReadInto(Reader& r, std::string& out, int64_t limit = INT64_MAX);

// Copies until the end of `src`; returns the bytes copied.
Result<int64_t> Copy(Writer& dst, Reader& src);

}  // namespace quelmo::lib
