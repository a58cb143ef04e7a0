// Runs of bytes that need no attention, found sixteen (or eight) bytes at a
// time: JSON strings and text for a terminal are read and written as long
// runs, and a byte at a time would make that the slowest part of a large
// document or table.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelmo::lib::byte_runs {

// The end of the run from `p` of bytes that are neither a control
// character, nor from 0x80 on, nor one of `Special`; `plain` says the same
// of each byte.
template <char... Special>
const char* PlainRun(const char* p, const char* end, const std::array<bool, 256>& plain) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes from 0x80 on are below 0x20 too.
    __m128i stop = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    ((stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(Special)))), ...);
    if (const int mask = _mm_movemask_epi8(stop))
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  // Eight at a time: what is left after the blocks above, and most names and
  // values are shorter than a block.
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto equal = [](uint64_t v, char c) {
    const uint64_t x = v ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHigh;
  };
  while (end - p >= 8) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    const uint64_t stop =
        ((v - kOnes * 0x20) & ~v & kHigh) | (v & kHigh) | (equal(v, Special) | ...);
    if (stop != 0) break;
    p += 8;
  }
  while (p < end && plain[static_cast<unsigned char>(*p)]) p++;
  return p;
}

}  // namespace quelmo::lib::byte_runs
