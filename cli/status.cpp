#include "cli/commands.h"
#include "cli/format.h"

namespace quelmo::cli {

namespace {

constexpr char kStatusLongHelp[] =
    "The peer table's PATH column says how traffic is currently flowing:\n"
    "\"direct\" means the two nodes punched through their NATs, \"relay\" means the\n"
    "packets take the longer path through a DERP relay, and \"-\" means no path is\n"
    "established yet. RELAY names the relay region in use, and the byte counters are\n"
    "from the WireGuard session, so a peer that is connected but idle shows zero.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo status                 # everything\n"
    "  quelmo status --peers         # just the peer table\n"
    "  quelmo status --active        # just the peers in use right now\n"
    "  quelmo status --json | jq .Peer";

}  // namespace

CommandPtr newStatusCommand(env& e) {
  auto fs = e.newFlagSet("quelmo status");
  e.addSocketFlag(*fs);
  fs->Bool("json", false, jsonFlagHelp("the whole status"));
  fs->Bool("peers", false, "print only the peer table");
  fs->Bool("active", false, "print only peers with recent traffic");
  fs->Bool("view", false, "print the safe client presentation snapshot as JSON");
  fs->String("filter", "", "find devices by name, DNS, IP or OS");
  fs->Bool("online", false, "show only online peers while this node is connected");
  fs->DurationFlag("watch", lib::Duration(0),
                   "repeat status at this interval, e.g. 5s; Ctrl+C stops");
  fs->DurationFlag("timeout", std::chrono::seconds(5),
                   "maximum wait for each local status request");
  return newCommand("status", "quelmo status [flags]",
                    "Show what this node is doing and how it reaches each peer.", kStatusLongHelp,
                    fs, notAvailable("status"));
}

}  // namespace quelmo::cli
