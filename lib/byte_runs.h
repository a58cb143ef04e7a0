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
// of each byte. Most strings are short, so what is left after whole blocks
// is read as one more block ending at `end`, less the bytes already read.
template <char... Special>
const char* PlainRun(const char* p, const char* end, const std::array<bool, 256>& plain) {
#if defined(__SSE2__)
  if (end - p >= 16) {
    auto stops = [](const char* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      // Signed, bytes from 0x80 on are below 0x20 too.
      __m128i stop = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
      ((stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(Special)))), ...);
      return static_cast<unsigned>(_mm_movemask_epi8(stop));
    };
    for (; end - p >= 16; p += 16) {
      if (const unsigned mask = stops(p)) return p + __builtin_ctz(mask);
    }
    if (p == end) return end;
    const unsigned mask = stops(end - 16) >> (16 - (end - p));
    return mask != 0 ? p + __builtin_ctz(mask) : end;
  }
#endif
  // Eight at a time. A flag is only ever wrong above a byte rightly flagged,
  // so the lowest one is the first stop.
  constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto stops = [](const char* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    auto equal = [v](char c) {
      const uint64_t x = v ^ (kOnes * static_cast<unsigned char>(c));
      return (x - kOnes) & ~x & kHigh;
    };
    return ((v - kOnes * 0x20) & ~v & kHigh) | (v & kHigh) | (equal(Special) | ...);
  };
  auto first = [](uint64_t flags) { return __builtin_ctzll(flags) / 8; };
  if (end - p >= 8) {
    for (; end - p >= 8; p += 8) {
      if (const uint64_t flags = stops(p)) return p + first(flags);
    }
    if (p == end) return end;
    const uint64_t flags = stops(end - 8) >> (8 * (8 - (end - p)));
    return flags != 0 ? p + first(flags) : end;
  }
  while (p < end && plain[static_cast<unsigned char>(*p)]) p++;
  return p;
}

}  // namespace quelmo::lib::byte_runs
