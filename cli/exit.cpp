#include "cli/commands.h"
#include "cli/format.h"

namespace quelmo::cli {

namespace {

constexpr char kProxyLongHelp[] =
    "The proxy belongs to the userspace data plane. With a TUN device there is\n"
    "no proxy because the operating system already routes the ovrelnet, so this\n"
    "command reports that instead of an address.\n"
    "\n"
    "Point a program at the printed address (SOCKS5, not HTTP) to send its traffic\n"
    "through the ovrelnet.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo proxy\n"
    "  quelmo proxy --addr=127.0.0.1:1080";

}  // namespace

CommandPtr newExitNodeCommand(env& e) {
  auto fs = e.newFlagSet("quelmo exit-node");
  e.addSocketFlag(*fs);
  fs->Bool("json", false, jsonFlagHelp("exit settings"));
  fs->Bool("advertise", false,
           "offer this device as an exit node (administrator approval required)");
  return newCommand("exit-node", "quelmo exit-node [--advertise=true|false] [none|name|IP|node-ID]",
                    "List, select or stop using an approved Internet exit.", "", fs,
                    notAvailable("exit-node"));
}

CommandPtr newProxyCommand(env& e) {
  auto fs = e.newFlagSet("quelmo proxy");
  e.addSocketFlag(*fs);
  fs->String("addr", "", "check that the proxy is listening on this `address`");
  fs->Bool("json", false, jsonFlagHelp("the proxy addresses"));
  return newCommand("proxy", "quelmo proxy [flags]",
                    "Print the SOCKS5 address of the userspace proxy.", kProxyLongHelp, fs,
                    notAvailable("proxy"));
}

}  // namespace quelmo::cli
