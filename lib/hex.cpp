#include "lib/hex.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelmo::lib {

namespace {

// Looked up, not tested: a status holds a key or two for each of thousands of peers.
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> t{};
  for (int c = 0; c < 256; c++) {
    t[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
           : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                  : int8_t{-1};
  }
  return t;
}();

#if defined(__SSE2__)
// The values of 16 digits, and a mask with a bit set for each byte that is none.
__m128i Nibbles(__m128i c, int& bad) {
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  bad |= ~_mm_movemask_epi8(_mm_or_si128(is_digit, is_letter)) & 0xffff;
  return _mm_or_si128(_mm_and_si128(is_digit, digit),
                      _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// Each pair of nibbles (high first) of 16 bytes as one byte, in the low 8 of the result.
__m128i Pairs(__m128i n) {
  const __m128i high = _mm_slli_epi16(_mm_and_si128(n, _mm_set1_epi16(0x00ff)), 4);
  return _mm_or_si128(high, _mm_srli_epi16(n, 8));
}

// The lowercase digit of each of 16 nibbles.
__m128i Digits(__m128i n) {
  const __m128i past_nine = _mm_cmpgt_epi8(n, _mm_set1_epi8(9));
  return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')),
                      _mm_and_si128(past_nine, _mm_set1_epi8('a' - '0' - 10)));
}
#endif

}  // namespace

void AppendHex(std::string& out, std::span<const uint8_t> bytes) {
  const size_t at = out.size();
  out.resize(at + 2 * bytes.size());
  char* p = out.data() + at;
  const uint8_t* b = bytes.data();
  const uint8_t* const end = b + bytes.size();
#if defined(__SSE2__)
  // Keys are 32 bytes and a status holds thousands of them.
  for (; end - b >= 16; b += 16, p += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i high = Digits(_mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0f)));
    const __m128i low = Digits(_mm_and_si128(v, _mm_set1_epi8(0x0f)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_unpackhi_epi8(high, low));
  }
#endif
  constexpr char kDigits[] = "0123456789abcdef";
  for (; b != end; b++, p += 2) {
    p[0] = kDigits[*b >> 4];
    p[1] = kDigits[*b & 15];
  }
}

int HexDigitValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

bool DecodeHex(std::string_view hex, uint8_t* out) {
  if (hex.size() % 2 != 0) return false;
  const char* p = hex.data();
  const char* const end = p + hex.size();
  int bad = 0;
#if defined(__SSE2__)
  // Keys are 64 digits and a status holds thousands of them.
  for (; end - p >= 32; p += 32, out += 16) {
    const __m128i a = Nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bad);
    const __m128i b = Nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), bad);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(Pairs(a), Pairs(b)));
  }
#endif
  for (; p != end; p += 2, out++) {
    const int hi = kHexValues[static_cast<unsigned char>(p[0])];
    const int lo = kHexValues[static_cast<unsigned char>(p[1])];
    bad |= static_cast<int>((hi | lo) < 0);  // negative for a byte that is no digit
    *out = static_cast<uint8_t>(hi << 4 | lo);
  }
  return bad == 0;
}

}  // namespace quelmo::lib
