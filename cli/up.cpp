#include "buildinfo.h"
#include "cli/commands.h"
#include "cli/format.h"
#include "ipn/state/default_dir.h"

namespace quelmo::cli {

namespace {

// The host part of a URL ("https://user@host:443/path" gives "host").
std::string urlHost(std::string_view url) {
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  url = url.substr(0, url.find_first_of("/?#"));
  if (size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (!url.empty() && url.front() == '[') return std::string(url.substr(1, url.find(']') - 1));
  return std::string(url.substr(0, url.find(':')));
}

std::string upLongHelp() {
  return std::string(
             "Flags are merged into the node's current preferences, so a node that is\n"
             "already up can be reconfigured without losing what an earlier run set.\n"
             "\n"
             "If this machine has a stored session from \"quelmo login\", up uses it: it mints\n"
             "a node key for this machine and hands it to the daemon, so the key never has to\n"
             "appear on a command line or in a terminal. Pass --username (with --password) to\n"
             "log in and join in one command, or --register to create the account first.\n"
             "\n"
             "A machine that has never logged in is not a dead end, and does not need a\n"
             "password typed into it: up asks the coordination server for a device code,\n"
             "prints a URL, and waits. Open that URL on any device with a browser, sign in to\n"
             "your Quelmo account, check that the page describes this machine, and approve it;\n"
             "the command then continues by itself. Nothing about your account is stored on\n"
             "this machine, which is what makes it usable over ssh and in a provisioning\n"
             "script.\n"
             "\n"
             "By default, up connects to ") +
         urlHost(buildinfo::kDefaultControlURL) +
         " and pins its bundled public key.\n"
         "For a self-hosted coordination server, pass --control-url and its public key,\n"
         "or use --trust-server-info once after checking that key with the operator.\n"
         "\n"
         "The command returns once the node reports Running, so a script that follows it\n"
         "can use the ovrelnet immediately.\n"
         "\n"
         "EXAMPLES\n"
         "  # The whole flow on a new machine: log in, then join. One command.\n"
         "  quelmo up --username=alice\n"
         "\n"
         "  # On a server with no browser and no account on it: approve from elsewhere.\n"
         "  quelmo up\n"
         "\n"
         "  # After \"quelmo login\", joining needs no coordination flags at all.\n"
         "  quelmo up\n"
         "\n"
         "  # Register using an invitation and join in one go.\n"
         "  quelmo up --register --username=alice --invite=<code>\n"
         "\n"
         "  # An account that is not yours: an operator hands you a key instead.\n"
         "  quelmo up --control-url=" +
         kExampleControlURL +
         " --control-key=controlkey:... --auth-key=quelmokey-...\n"
         "\n"
         "  # Offer a subnet to the ovrelnet and use another node as the exit node.\n"
         "  quelmo up --advertise-routes=10.0.0.0/8 --exit-node=gateway";
}

constexpr char kDownLongHelp[] =
    "The node keeps its address, its name and its registration on the\n"
    "coordination server, so peers keep seeing it as an offline machine rather than\n"
    "as a node that disappeared. Use \"quelmo logout\" to give the identity up.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo down\n"
    "  quelmo down --json | jq .BackendState";

}  // namespace

CommandPtr newUpCommand(env& e) {
  auto fs = e.newFlagSet("quelmo up");
  e.addSocketFlag(*fs);
  fs->String("statedir", state::DefaultDir(),
             "`directory` holding this node's state; used to locate the daemon's socket, the "
             "stored session and the node key");
  fs->String("control-url", "",
             std::string("`url` of the coordination server (default: ") +
                 buildinfo::kDefaultControlURL + ")");
  fs->String("control-key", "",
             "public `key` of the coordination server, as printed when it starts "
             "(controlkey:...)");
  fs->Bool("trust-server-info", false,
           "ask the coordination server for its control key and pin it; this is the only way "
           "the key is accepted from the server itself, so it is a flag and not a default");
  fs->String("auth-key", "",
             "`credential` to register with, if the coordination server requires one (never "
             "printed)");
  fs->String("username", "",
             "account to log in as before joining; a shorthand for `quelmo login` followed by "
             "`quelmo up`");
  fs->String("password", "",
             "`password` for --username (omit to be prompted without echoing; a password on the "
             "command line is visible to other users of this machine)");
  fs->Bool("register", false, "create the account named by --username instead of logging in to it");
  fs->String("invite", "",
             "invitation `code`, when --register is used on a server that only accepts invited "
             "accounts");
  fs->String("hostname", "",
             "`name` this node uses on the ovrelnet (default: the machine's hostname)");
  fs->String("advertise-routes", "",
             "comma-separated CIDRs to offer to the ovrelnet, e.g. 10.0.0.0/8,192.168.1.0/24");
  fs->Bool("advertise-exit-node", false, "offer this machine as an exit node for the ovrelnet");
  fs->Bool("accept-routes", false, "accept subnet routes advertised by other nodes");
  fs->String("exit-node", "",
             "send traffic through this peer: a name, an address, a node ID, or `none`");
  fs->Bool("shields-up", false, "reject all incoming traffic regardless of the ACLs");
  fs->String("tun", "auto", "data plane to request: `auto`, tun or userspace");
  fs->Uint("port", 0, "preferred `port` for the tunnel's UDP traffic");
  fs->DurationFlag("timeout", std::chrono::seconds(30),
                   "how long to wait for the node to reach Running");
  fs->Bool("json", false, jsonFlagHelp("the resulting status"));
  return newCommand("up", "quelmo up [flags]", "Bring this node up and connect it to the ovrelnet.",
                    upLongHelp(), fs, notAvailable("up"));
}

CommandPtr newDownCommand(env& e) {
  auto fs = e.newFlagSet("quelmo down");
  e.addSocketFlag(*fs);
  fs->Bool("json", false, jsonFlagHelp("the resulting status"));
  return newCommand("down", "quelmo down [flags]", "Stop the tunnel, keeping this node registered.",
                    kDownLongHelp, fs, notAvailable("down"));
}

}  // namespace quelmo::cli
