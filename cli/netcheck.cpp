/*
 * Implements the netcheck command: it asks the daemon for a connectivity report, bounded by
 * --timeout, and prints it either as JSON or as two tables. The first table covers UDP
 * reachability, the public address, NAT mapping and local endpoints, plus the preferred relay and
 * probe time when set. The second lists each relay region that reported a latency, fastest first,
 * with a note for an error or the preferred region. Daemon and request errors are returned, while
 * write errors on the tables surface only through Flush.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/display.h"
#include "lib/tabwriter.h"

namespace quelmo::cli {

namespace {

constexpr char kNetcheckLongHelp[] =
    "netcheck sends STUN requests to the relays and measures each relay region's\n"
    "round-trip time. It is the first thing to run when peers are reachable only\n"
    "through a relay: if UDP is blocked, or if the NAT is endpoint-dependent, the\n"
    "relay is not a fallback but the only path.\n"
    "\n"
    "This measures the machine, not the tunnel, so it works even when no peer is\n"
    "reachable.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo netcheck\n"
    "  quelmo netcheck --json | jq .RegionLatency";

struct NetcheckOptions {
  std::string socket;
  bool json = false;
  lib::Duration timeout{0};
};

// Fastest first; equal latencies by region number.
std::vector<int64_t> SortedRegions(const std::map<int64_t, lib::Duration>& latency) {
  // The map yields regions in ascending number, and stable_sort keeps that order among equal
  // latencies. For example, {1:12ms, 2:48ms, 3:90ms, 4:12ms} gives 1, 4, 2, 3.
  std::vector<int64_t> regions;
  for (const auto& [region, d] : latency) regions.push_back(region);
  std::stable_sort(regions.begin(), regions.end(),
                   [&latency](int64_t a, int64_t b) { return latency.at(a) < latency.at(b); });
  return regions;
}

lib::Error PrintNetcheck(Env& e, const netcheck::Report& r) {
  lib::TabWriter tw(e.Stdout);
  auto row = [&tw](std::string_view label, const std::string& value) {
    (void)tw.Write(lib::Textf("%s:\t%s\n", label, value));  // a closed output has no one to tell
  };
  row("udp", r.UDPv4 ? "reachable" : "blocked: every path will go through a relay");
  row("public address", r.PublicV4.IsValid() ? r.PublicV4.String() : "-");
  row("nat mapping", r.MappingVariesByDestIP
                         ? "endpoint-dependent (a hard NAT: peers cannot be told where to send)"
                         : "endpoint-independent (hole punching should work)");
  row("local endpoints",
      FormatAddrsPorts(r.LocalEndpoints.value_or(std::vector<lib::netip::AddrPort>{})));
  // Rows for a zero PreferredDERP or a zero CheckedAt are left out rather than printed empty.
  if (r.PreferredDERP != 0) row("preferred relay", std::to_string(r.PreferredDERP));
  if (!r.CheckedAt.IsZero()) row("checked", FormatAgo(r.CheckedAt, lib::Time::Now()));
  // Errors from the first table's writes are reported only here, by Flush.
  if (lib::Error err = tw.Flush()) return err;

  // A missing map and an empty one lead to the same message.
  if (!r.RegionLatency || r.RegionLatency->empty()) {
    e.Printf("\nno relay regions answered; without a relay there is no fallback path\n");
    return {};
  }
  e.Printf("\nrelay regions, fastest first:\n");
  lib::TabWriter regions(e.Stdout);
  (void)regions.Write("REGION\tLATENCY\tNOTE\n");  // a closed output has no one to tell
  // Only regions with a latency get a row, so a region that appears only in Errors is not listed.
  for (int64_t region : SortedRegions(*r.RegionLatency)) {
    std::string note;
    // An error note takes the place of "preferred" when the preferred region also failed.
    if (r.Errors && r.Errors->contains(region)) {
      note = "unreachable: " + r.Errors->at(region);
    } else if (region == r.PreferredDERP) {
      note = "preferred";
    }
    // Likewise: a closed output has no one to tell.
    (void)regions.Write(
        lib::Textf("%d\t%s\t%s\n", region, FormatLatency(r.RegionLatency->at(region)), note));
  }
  return regions.Flush();
}

lib::Error RunNetcheck(Env& e, const lib::Context& ctx, const NetcheckOptions& o,
                       const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> c = e.DaemonClient(o.socket);
  if (c.err) return c.err;
  // The timeout bounds the whole report request and is derived from the caller's context.
  lib::Result<netcheck::Report> r = c.value.Netcheck(lib::WithTimeout(ctx, o.timeout));
  if (r.err) return r.err;
  if (o.json) return e.PrintJSON(r.value);
  return PrintNetcheck(e, r.value);
}

}  // namespace

CommandPtr NewNetcheckCommand(Env& e) {
  auto o = std::make_shared<NetcheckOptions>();
  auto fs = e.NewFlagSet("quelmo netcheck");
  // The flag variables point into *o, which is passed to NewCommand together with fs and
  // RunNetcheck.
  e.AddSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the report"));
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(60),
                  "how long to wait for the probes");
  return NewCommand(e,
                    {.name = "netcheck",
                     .usage = "quelmo netcheck [flags]",
                     .short_help = "Probe this machine's connectivity and relay latency.",
                     .long_help = kNetcheckLongHelp,
                     .args = ArgRule::None()},
                    fs, o, RunNetcheck);
}

}  // namespace quelmo::cli
