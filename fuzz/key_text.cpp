// The text form of every key type ("nodekey:" and 64 hex digits and the like),
// as it arrives in the daemon's records, the session file and the flags.
#include <string>

#include "fuzz/harness.h"
#include "types/key/keys.h"

namespace {

using namespace quelmo;

bool LowerHex(std::string_view s) {
  return s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A key read from text writes its canonical form, which reads as the same key;
// a text that does not read leaves the key it was read into alone.
template <class K>
void KeyText(std::string_view text) {
  key::KeyBytes marker{};
  marker.fill(0x5a);
  K k = K::FromRaw32(marker);
  if (k.UnmarshalText(text)) {
    fuzz::Check(k == K::FromRaw32(marker), "a refused key text changed the key");
    return;
  }
  const std::string canonical = k.MarshalText();
  const std::string prefix = std::string(K::kPrefix) + ":";
  fuzz::Check(canonical.size() == prefix.size() + 64 && canonical.starts_with(prefix) &&
                  LowerHex(std::string_view(canonical).substr(prefix.size())),
              "a key writes a malformed text", canonical);
  K again;
  fuzz::Check(!again.UnmarshalText(canonical) && again == k, "a key's text reads as another key",
              canonical);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  KeyText<key::NodePublic>(text);
  KeyText<key::MachinePublic>(text);
  KeyText<key::DiscoPublic>(text);
  KeyText<key::ControlPublic>(text);
  KeyText<key::NodePrivate>(text);
  return 0;
}
