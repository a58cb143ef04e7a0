#include "cli/commands.h"
#include "cli/format.h"

namespace quelmo::cli {

namespace {

constexpr char kPingLongHelp[] =
    "The target may be a RidavIZE name, a short hostname, an address, or a node\n"
    "ID; the daemon resolves it the same way a program on this machine would.\n"
    "\n"
    "Each line reports the round-trip time and the path: \"direct <address>\" means the\n"
    "packets went straight to the peer's UDP endpoint, \"relay:<n>\" means they went\n"
    "through DERP relay region <n>. A peer that answers only over the relay is\n"
    "reachable, just not directly.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo ping gateway\n"
    "  quelmo ping 10.239.0.5 --count=10\n"
    "  quelmo ping web --timeout=1s --json";

}  // namespace

CommandPtr newPingCommand(env& e) {
  auto fs = e.newFlagSet("quelmo ping");
  e.addSocketFlag(*fs);
  fs->Int("count", 3, "number of `attempts` to make");
  fs->DurationFlag("timeout", std::chrono::seconds(5), "how long to wait for each attempt");
  fs->Bool("json", false, jsonFlagHelp("the attempts and the summary"));
  return newCommand("ping", "quelmo ping <peer> [flags]",
                    "Measure reachability to a peer and show the path taken.", kPingLongHelp, fs,
                    notAvailable("ping"));
}

}  // namespace quelmo::cli
