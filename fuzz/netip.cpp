// IP addresses, address-and-port pairs and prefixes as flags, records and the
// daemon address give them: what reads prints as a text that reads the same.
#include "lib/netip.h"

#include "fuzz/harness.h"

namespace {

using namespace quelmo;

// Prints v with its own String, reads that text back with the parser passed in, and fails the run
// unless it reads without error as a value equal to v.
template <class T>
void Printed(const T& v, lib::Result<T> (*parse)(std::string_view), std::string_view what) {
  const std::string text = v.String();
  auto [again, err] = parse(text);
  fuzz::Check(!err, std::string(what) + ": a printed value does not read",
              text + "\n" + err.message());
  fuzz::Check(again == v, std::string(what) + ": a printed value reads as another", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  if (auto [addr, err] = lib::netip::ParseAddr(text); !err) {
    Printed(addr, lib::netip::ParseAddr, "address");
    // The last length tried is the address's own bit length; a length the address cannot take
    // gives perr and is skipped.
    for (int bits : {0, 8, 64, addr.BitLen()}) {
      auto [prefix, perr] = addr.PrefixOf(bits);
      if (!perr) {
        Printed(prefix, lib::netip::ParsePrefix, "prefix of an address");
        // Every prefix made from an address must contain that address once its zone is removed.
        fuzz::Check(prefix.Contains(addr.WithZone("")), "a prefix of an address leaves it out",
                    prefix.String());
      }
    }
  }
  if (auto [ap, err] = lib::netip::ParseAddrPort(text); !err) {
    Printed(ap, lib::netip::ParseAddrPort, "address and port");
  }
  if (auto [prefix, err] = lib::netip::ParsePrefix(text); !err) {
    Printed(prefix, lib::netip::ParsePrefix, "prefix");
    // The masked form is checked too, so a prefix with its host bits cleared must still print and
    // parse as itself.
    Printed(prefix.Masked(), lib::netip::ParsePrefix, "masked prefix");
  }
  return 0;
}
