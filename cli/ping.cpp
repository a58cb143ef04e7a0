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

struct pingOptions {
  std::string socket;
  int64_t count = 0;
  lib::Duration timeout{};
  bool json = false;
};

lib::Error runPing(env& e, const lib::Context& ctx, const pingOptions& o,
                   const std::vector<std::string>& args) {
  return notAvailable("ping");
}

}  // namespace

CommandPtr newPingCommand(env& e) {
  auto o = std::make_shared<pingOptions>();
  auto fs = e.newFlagSet("quelmo ping");
  e.addSocketFlag(*fs, o->socket);
  fs->IntVar(o->count, "count", 3, "number of `attempts` to make");
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(5),
                  "how long to wait for each attempt");
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("the attempts and the summary"));
  return newCommand(e,
                    {.name = "ping",
                     .usage = "quelmo ping <peer> [flags]",
                     .shortHelp = "Measure reachability to a peer and show the path taken.",
                     .longHelp = kPingLongHelp,
                     .flagsAfterArgs = true},
                    fs, o, runPing);
}

}  // namespace quelmo::cli
