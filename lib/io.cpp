/*
 * Readers that cap, count or serve bytes from a string, plus helpers that drain a Reader in 32 KiB
 * or 64 KiB stack chunks until the end, an error or a byte limit.
 */
#include "lib/io.h"

#include <algorithm>
#include <cstring>

namespace quelmo::lib {

ReadResult StringReader::Read(char* buf, size_t size) {
  if (pos_ >= data_.size()) return {0, true, {}};
  size_t n = std::min(size, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return {n, false, {}};
}

ReadResult LimitReader::Read(char* buf, size_t size) {
  if (left_ <= 0) return {0, true, {}};
  // Clamps each request to the bytes still allowed: with 10 left, a 32768-byte read asks for 10.
  size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), left_));
  ReadResult r = r_.Read(buf, size);
  left_ -= static_cast<int64_t>(r.n);
  return r;
}

ReadResult SizedReader::Read(char* buf, size_t size) {
  ReadResult r = r_.Read(buf, size);
  left_ -= static_cast<int64_t>(r.n);
  // An end that comes while bytes are still owed turns into short_end_, with eof cleared.
  if (r.eof && !r.err && left_ > 0) {
    r.eof = false;
    r.err = short_end_;
  }
  return r;
}

Error ReadInto(Reader& r, std::string& out, int64_t limit) {
  char buf[32 * 1024];
  for (int64_t left = limit; left > 0;) {
    // Asks no more than the limit leaves: a limit of 70000 reads 32768, 32768, then 4464.
    ReadResult res = r.Read(buf, static_cast<size_t>(std::min<int64_t>(sizeof(buf), left)));
    // Appended before the error check, so bytes that came with an error are kept.
    out.append(buf, res.n);
    left -= static_cast<int64_t>(res.n);
    if (res.err) return res.err;
    if (res.eof) break;
  }
  return {};
}

Result<std::string> ReadAll(Reader& r, int64_t limit) {
  std::string out;
  // On error only the error is returned and the partial output is dropped.
  if (Error e = ReadInto(r, out, limit)) return e;
  return out;
}

Result<int64_t> Copy(Writer& dst, Reader& src) {
  char buf[64 * 1024];
  int64_t total = 0;
  for (;;) {
    ReadResult res = src.Read(buf, sizeof(buf));
    if (res.n > 0) {
      if (Error e = dst.Write(std::string_view(buf, res.n))) return e;
      total += static_cast<int64_t>(res.n);
    }
    if (res.err) return res.err;
    if (res.eof) return total;
  }
}

}  // namespace quelmo::lib
