#include "cli/commands.h"
#include "cli/format.h"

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

struct netcheckOptions {
  std::string socket;
  bool json = false;
  lib::Duration timeout{};
};

lib::Error runNetcheck(env& e, const lib::Context& ctx, const netcheckOptions& o,
                       const std::vector<std::string>& args) {
  return notAvailable("netcheck");
}

}  // namespace

CommandPtr newNetcheckCommand(env& e) {
  auto o = std::make_shared<netcheckOptions>();
  auto fs = e.newFlagSet("quelmo netcheck");
  e.addSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("the report"));
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(60),
                  "how long to wait for the probes");
  return newCommand(e,
                    {.name = "netcheck",
                     .usage = "quelmo netcheck [flags]",
                     .shortHelp = "Probe this machine's connectivity and relay latency.",
                     .longHelp = kNetcheckLongHelp},
                    fs, o, runNetcheck);
}

}  // namespace quelmo::cli
