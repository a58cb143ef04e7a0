// Output helpers shared by the commands: the --json flag help, the redacting
// JSON encoder of the bug report, and the human formatters of tables and text.
// None of them keeps state; only the JSON encoder can fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/duration.h"
#include "lib/error.h"
#include "lib/json/codec.h"
#include "lib/netip.h"
#include "lib/time.h"

namespace quelmo::ipn {
struct PeerStatus;
}

namespace quelmo::cli {

// The help text of a command's --json flag.
std::string jsonFlagHelp(std::string_view what);

// "<key:" + the first 8 hex digits of the SHA-256 of text + ">": the same key
// always gets the same label, so a report can still be read across sections.
std::string keyLabel(std::string_view text);

// Replaces key values and key-named members of a generic JSON value: members
// named like a key field get "<redacted>", members named by a key text are
// renamed to their keyLabel, everything else is walked recursively.
lib::json::Value redactKeys(const lib::json::Value& v);

// Steps after encoding for marshalRedacted: reads the compact JSON text back
// as a generic value with every number a double, redacts it, and writes it
// indented by two spaces with members sorted and HTML characters unescaped.
lib::Result<std::string> redactJSON(std::string_view json);

// The value's JSON with every key redacted, for the bug report.
template <class T>
lib::Result<std::string> marshalRedacted(const T& value) {
  return redactJSON(lib::json::Marshal(value, {.escape_html = false, .indent = ""}));
}

// "512 B", "1.5 KB", "2.0 MB", "1.1 GB" (powers of 1024).
std::string humanBytes(int64_t n);

// "1023 B", "1.5 KiB" up to "PiB" (powers of 1024).
std::string formatBytes(int64_t n);

// "never", "now", "42s ago", "5m ago", "47h ago", "2d ago".
std::string formatAgo(const lib::Time& then, const lib::Time& now);

// "-" for no measurement, "0.25ms", "12.3ms", "1.50s".
std::string formatLatency(lib::Duration d);

// A key text cut to its prefix and 12 digits ("nodekey:0123456789ab…"); "-"
// when blank.
std::string shortKey(std::string_view text);

// The name a peer is shown by: host name, else the first label of its DNS
// name, else its short node key.
std::string peerName(const ipn::PeerStatus& peer);

// Addresses joined with ", ", or "-" when there are none.
std::string formatAddrs(const std::vector<lib::netip::Addr>& addrs);
std::string formatAddrsPorts(const std::vector<lib::netip::AddrPort>& addrs);

}  // namespace quelmo::cli
