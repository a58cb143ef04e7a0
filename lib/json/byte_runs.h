// Runs of bytes that need no attention, found eight bytes at a time: a
// string's text is read and written as long runs, and a byte at a time would
// make that the slowest part of a large document.
#pragma once

#include <cstdint>
#include <cstring>

namespace quelmo::lib::json::byte_runs {

inline constexpr uint64_t kOnes = 0x0101010101010101;
inline constexpr uint64_t kHigh = 0x8080808080808080;

inline uint64_t Load(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Each of these is nonzero when one of the eight bytes of `v` is so.
inline uint64_t Equal(uint64_t v, char c) {
  const uint64_t x = v ^ (kOnes * static_cast<unsigned char>(c));
  return (x - kOnes) & ~x & kHigh;
}
inline uint64_t ControlOrNonASCII(uint64_t v) {
  return ((v - kOnes * 0x20) & ~v & kHigh) | (v & kHigh);
}

// The end of the run from `p` of bytes for which `plain` holds, tested eight
// at a time by `any_not_plain`, which must agree with `plain`.
template <class Table, class AnyNotPlain>
const char* PlainRun(const char* p, const char* end, const Table& plain,
                     AnyNotPlain any_not_plain) {
  while (end - p >= 8 && !any_not_plain(Load(p))) p += 8;
  while (p < end && plain[static_cast<unsigned char>(*p)]) p++;
  return p;
}

}  // namespace quelmo::lib::json::byte_runs
