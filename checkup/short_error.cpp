#include "checkup/short_error.h"

#include "lib/url.h"

namespace quelmo::checkup {

std::string shortErr(const lib::Error& err) {
  // A failed request names its URL, password and all.
  const std::string redacted = lib::RedactURLPasswords(err.message());
  std::string_view text = redacted;
  size_t sep = text.rfind(": ");
  if (sep != text.npos && sep > 0 && text.size() - sep < 60) text.remove_prefix(sep + 2);
  constexpr size_t kMax = 80;
  if (text.size() > kMax) {
    size_t cut = kMax;
    // Back off continuation bytes so the cut never splits a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  return std::string(text);
}

}  // namespace quelmo::checkup
