/*
 * Checks a received file name and rewrites it for saving: any refusal gives one error, forbidden
 * characters become '_', and the name is cut one character at a time to 200 bytes.
 */
#include "filedrop/clean_name.h"

#include "filedrop/name_parts.h"
#include "lib/strings.h"
#include "lib/utf8.h"

namespace quelmo::filedrop {

namespace {

constexpr size_t kMaxBytes = 200;
// A longer extension is not kept when the name has to be shortened.
constexpr size_t kMaxExtBytes = 20;

lib::Error Invalid() { return lib::Error::New("文件名无效"); }

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    lib::DecodedRune r = lib::DecodeRune(s);
    if (r.rune == lib::kRuneError && r.size == 1) return false;
    s.remove_prefix(r.size);
  }
  return true;
}

// The length of s without its last character, never splitting one.
size_t WithoutLastRune(std::string_view s) {
  size_t i = s.size();
  while (i > 0) {
    i--;
    // Continuation bytes are 10xxxxxx, so this stops at the last character's first byte: size
    // minus 3 for a trailing three-byte character.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

}  // namespace

bool HasControlChar(std::string_view s) {
  while (!s.empty()) {
    lib::DecodedRune r = lib::DecodeRune(s);
    if (r.rune <= 0x1F || (r.rune >= 0x7F && r.rune <= 0x9F)) return true;
    s.remove_prefix(r.size);
  }
  return false;
}

lib::Result<std::string> CleanName(std::string_view raw) {
  std::string_view name = lib::TrimSpace(raw);
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string_view::npos || name.front() == '.' ||
      !ValidUTF8(name) || HasControlChar(name)) {
    return {{}, Invalid()};
  }
  std::string out(name);
  // No byte of a multibyte UTF-8 character is below 0x80, so replacing bytes only touches ASCII.
  for (char& c : out) {
    if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) c = '_';
  }
  while (out.size() > kMaxBytes) {
    NameParts parts = SplitExt(out);
    // A longer extension counts as stem and is cut first: 220 'a' plus 30 bytes of extension loses
    // ten 'e's, then 'a's down to 180 + 20 = 200.
    std::string_view ext = parts.ext.size() <= kMaxExtBytes ? parts.ext : std::string_view();
    std::string_view stem = std::string_view(out).substr(0, out.size() - ext.size());
    std::string shorter(stem.substr(0, WithoutLastRune(stem)));
    shorter += ext;
    out = std::move(shorter);
  }
  return {std::move(out), {}};
}

}  // namespace quelmo::filedrop
