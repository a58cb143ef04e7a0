// How the commands show values to people: sizes, ages, latencies, keys, peer
// names and address lists, and the help text of the --json flag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/duration.h"
#include "lib/netip.h"
#include "lib/time.h"

namespace quelmo::ipn {
struct PeerStatus;
}

namespace quelmo::cli {

// The help text of a command's --json flag.
std::string JSONFlagHelp(std::string_view what);

// "512 B", "1.5 KB", "2.0 MB", "1.1 GB" (powers of 1024).
std::string HumanBytes(int64_t n);

// "1023 B", "1.5 KiB" up to "PiB" (powers of 1024).
std::string FormatBytes(int64_t n);

// "never", "now", "42s ago", "5m ago", "47h ago", "2d ago".
std::string FormatAgo(const lib::Time& then, const lib::Time& now);

// "-" for no measurement, "0.25ms", "12.3ms", "1.50s".
std::string FormatLatency(lib::Duration d);

// A key text cut to its prefix and 12 digits ("nodekey:0123456789ab…"); "-"
// when blank.
std::string ShortKey(std::string_view text);

// The name a peer is shown by: host name, else the first label of its DNS
// name, else its short node key.
std::string PeerName(const ipn::PeerStatus& peer);

// Addresses joined with ", ", or "-" when there are none.
std::string FormatAddrs(const std::vector<lib::netip::Addr>& addrs);
std::string FormatAddrsPorts(const std::vector<lib::netip::AddrPort>& addrs);

}  // namespace quelmo::cli
