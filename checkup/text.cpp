#include "checkup/text.h"

namespace quelmo::checkup {
namespace {

bool cutPrefix(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string hostOf(std::string_view url) {
  if (!cutPrefix(url, "https://")) cutPrefix(url, "http://");
  url = url.substr(0, url.find('/'));
  // A bracketed IPv6 host keeps its colons; only what follows "]" is a port.
  if (url.substr(0, 1) == "[") {
    size_t close = url.find(']');
    if (close != url.npos) return std::string(url.substr(1, close - 1));
  }
  size_t colon = url.rfind(':');
  if (colon != url.npos && colon > 0) url = url.substr(0, colon);
  return std::string(url);
}

std::string shortErr(const lib::Error& err) {
  std::string_view text = err.message();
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
