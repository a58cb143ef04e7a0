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
  size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), left_));
  ReadResult r = r_.Read(buf, size);
  left_ -= static_cast<int64_t>(r.n);
  return r;
}

Result<std::string> ReadAll(Reader& r, int64_t limit) {
  std::string out;
  char buf[32 * 1024];
  while (static_cast<int64_t>(out.size()) < limit) {
    size_t want = static_cast<size_t>(
        std::min<int64_t>(sizeof(buf), limit - static_cast<int64_t>(out.size())));
    ReadResult res = r.Read(buf, want);
    out.append(buf, res.n);
    if (res.err) return {std::move(out), res.err};
    if (res.eof) break;
  }
  return {std::move(out), {}};
}

Result<int64_t> Copy(Writer& dst, Reader& src) {
  char buf[64 * 1024];
  int64_t total = 0;
  for (;;) {
    ReadResult res = src.Read(buf, sizeof(buf));
    if (res.n > 0) {
      if (Error e = dst.Write(std::string_view(buf, res.n))) return {total, e};
      total += static_cast<int64_t>(res.n);
    }
    if (res.err) return {total, res.err};
    if (res.eof) return {total, {}};
  }
}

}  // namespace quelmo::lib
