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

struct exitNodeOptions {
  std::string socket;
  bool json = false;
  bool advertise = false;
  const lib::flag::FlagSet* flags = nullptr;
};

lib::Error runExitNode(env& e, const lib::Context& ctx, const exitNodeOptions& o,
                       const std::vector<std::string>& args) {
  return notAvailable("exit-node");
}

struct proxyOptions {
  std::string socket;
  std::string addr;
  bool json = false;
};

lib::Error runProxy(env& e, const lib::Context& ctx, const proxyOptions& o,
                    const std::vector<std::string>& args) {
  return notAvailable("proxy");
}

}  // namespace

CommandPtr newExitNodeCommand(env& e) {
  auto o = std::make_shared<exitNodeOptions>();
  auto fs = e.newFlagSet("quelmo exit-node");
  e.addSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("exit settings"));
  fs->BoolVar(o->advertise, "advertise", false,
              "offer this device as an exit node (administrator approval required)");
  return newCommand(e,
                    {.name = "exit-node",
                     .usage = "quelmo exit-node [--advertise=true|false] [none|name|IP|node-ID]",
                     .shortHelp = "List, select or stop using an approved Internet exit."},
                    fs, o, runExitNode);
}

CommandPtr newProxyCommand(env& e) {
  auto o = std::make_shared<proxyOptions>();
  auto fs = e.newFlagSet("quelmo proxy");
  e.addSocketFlag(*fs, o->socket);
  fs->StringVar(o->addr, "addr", "", "check that the proxy is listening on this `address`");
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("the proxy addresses"));
  return newCommand(e,
                    {.name = "proxy",
                     .usage = "quelmo proxy [flags]",
                     .shortHelp = "Print the SOCKS5 address of the userspace proxy.",
                     .longHelp = kProxyLongHelp},
                    fs, o, runProxy);
}

}  // namespace quelmo::cli
