/*
 * Standard base64 with the + and / alphabet and = padding. Encoding turns each three bytes into
 * four characters and pads a final one or two bytes. Decoding skips CR and LF, builds six-bit
 * values into bytes four characters at a time, and accepts padding only at the end, completing a
 * group of two or three characters. Errors give the input offset where the data went wrong.
 */
#include "lib/base64.h"

#include <array>

#include "lib/format.h"

namespace quelmo::lib {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to -1 except the 64 alphabet characters, which map to their index; the table is
// built at compile time.
constexpr std::array<int8_t, 256> MakeReverse() {
  std::array<int8_t, 256> r{};
  for (int8_t& x : r) x = -1;
  for (int i = 0; i < 64; i++) r[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return r;
}
constexpr std::array<int8_t, 256> kReverse = MakeReverse();

Error Illegal(size_t at) { return Errorf("illegal base64 data at input byte %d", at); }

}  // namespace

std::string Base64Encode(std::span<const uint8_t> data) {
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes reserve (5+2)/3*4 = 8.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // The three bytes form 24 bits, which are read out as four six-bit indices from the top.
    uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = data.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t{data[i]} << 16;
    // With one byte left, say 0x4D, v is 0x4D0000: index 19 gives T and index 16 gives Q, so the
    // output is TQ==. Two bytes left produce a third character and a single =.
    if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::vector<uint8_t>> Base64Decode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int have = 0;    // sextets in acc
  size_t pad = 0;  // '=' seen so far
  // The offset of the first '=', which is reported for any error once padding has begun.
  size_t pad_start = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    // Line breaks are ignored anywhere, even between padding characters.
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding may only complete a quantum of two or three characters.
      if (pad == 0) {
        // A '=' after zero or one character of a group is illegal, because one character holds
        // only six bits.
        if (have < 2) return {{}, Illegal(i)};
        pad_start = i;
      }
      pad++;
      // At most two '=' may follow two characters, and at most one may follow three.
      if (have + static_cast<int>(pad) > 4) return {{}, Illegal(i)};
      continue;
    }
    int8_t d = kReverse[static_cast<unsigned char>(c)];
    // Any data after padding is refused, and the error points at where padding began rather than
    // at the late character.
    if (d < 0 || pad > 0) return {{}, Illegal(pad > 0 ? pad_start : i)};
    acc = (acc << 6) | static_cast<uint32_t>(d);
    // After four characters acc holds 24 bits, which are emitted as three bytes, high byte first.
    if (++have == 4) {
      out.push_back(static_cast<uint8_t>(acc >> 16));
      out.push_back(static_cast<uint8_t>(acc >> 8));
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      have = 0;
    }
  }
  // A complete input ends on a group boundary; empty input decodes to no bytes without error.
  if (have == 0) {
    if (pad > 0) return {{}, Illegal(pad_start)};
    return {std::move(out), {}};
  }
  // Unpadded tails are refused: a leftover of two or three characters needs exactly 4-have '='
  // after it, and one leftover character can never form a byte. The error points just past the
  // end.
  if (have == 1 || have + static_cast<int>(pad) != 4) return {{}, Illegal(text.size())};
  if (have == 2) {
    // Two characters give 12 bits, of which the top 8 form the byte: TQ gives acc = 19<<6|16 =
    // 1232, and 1232>>4 = 77 = 0x4D.
    out.push_back(static_cast<uint8_t>(acc >> 4));
  } else {
    // Three characters give 18 bits, which make two bytes; the low two bits are dropped.
    out.push_back(static_cast<uint8_t>(acc >> 10));
    out.push_back(static_cast<uint8_t>(acc >> 2));
  }
  return {std::move(out), {}};
}

}  // namespace quelmo::lib
