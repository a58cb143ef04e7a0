/*
 * Runs the `exit-node` and `proxy` subcommands, each of which opens a daemon client from the
 * socket flag, asks the daemon for its state and prints text or JSON. `exit-node` reads the
 * preferences and lets --advertise and ApplyExitNode change them. It writes them back only when
 * something changed, then reads the status again to print a clientview snapshot. `proxy` lists the
 * SOCKS5 addresses from the daemon's info and returns its errors only after that output. The
 * factory functions bind flags into shared options structs that NewCommand passes to the run
 * functions.
 */
#include <algorithm>

#include "cli/commands.h"
#include "cli/display.h"
#include "cli/exit_choice.h"
#include "clientview/build.h"
#include "lib/strings.h"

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

struct ExitNodeOptions {
  std::string socket;
  bool json = false;
  bool advertise = false;
  // Lets RunExitNode ask whether --advertise was given at all, since `advertise` alone cannot tell
  // an explicit false from the default.
  const lib::flag::FlagSet* flags = nullptr;
};

lib::Error RunExitNode(Env& e, const lib::Context& ctx, const ExitNodeOptions& o,
                       const std::vector<std::string>& args) {
  auto [client, client_err] = e.DaemonClient(o.socket);
  if (client_err) return client_err;
  auto [prefs, prefs_err] = client.Prefs(ctx);
  if (prefs_err) return prefs_err;
  // Any positional argument, even "none", counts as a change; a bare `exit-node` without
  // --advertise only lists and sends no preferences.
  bool changed = !args.empty();
  if (o.flags->IsSet("advertise")) {
    prefs.AdvertiseExitNode = o.advertise;
    changed = true;
  }
  if (!args.empty()) {
    // ApplyExitNode may query the status to resolve a peer; if it refuses, the function returns
    // before SetPrefs, so nothing is written.
    if (lib::Error err = ApplyExitNode(ctx, client, prefs, args[0])) return err;
  }
  if (changed) {
    // The whole record read above goes back, so members other than the exit fields and
    // AdvertiseExitNode keep the values the daemon gave.
    if (lib::Error err = client.SetPrefs(ctx, prefs)) return err;
  }
  // Status is read after the write, so the listing shows the new choice; a failed SetPrefs ends
  // the run before this request.
  auto [st, status_err] = client.Status(ctx);
  if (status_err) return status_err;
  const clientview::Snapshot snap = clientview::Build(&st);
  if (o.json) return e.PrintJSON(snap);
  e.Printf("%s\n", snap.Traffic);
  if (snap.AdvertiseExitNode) {
    e.Printf("提供本机作为出口：%s\n", snap.ExitNodeApproved ? "管理员已批准" : "等待管理员批准");
  }
  const std::vector<clientview::ExitNode> none;
  // An absent list is treated like an empty one, so both print the hint below instead of any rows.
  const std::vector<clientview::ExitNode>& exits = snap.ExitNodes ? *snap.ExitNodes : none;
  for (const clientview::ExitNode& n : exits) {
    e.Printf("%s\t%s\t%s\t%s\n", n.Name, n.Address, n.ID, n.Online ? "在线" : "离线");
  }
  if (exits.empty()) {
    e.Printf("暂无已批准的出口设备。先在出口设备开启提供出口，再到管理员页面批准。\n");
  }
  return {};
}

struct ProxyOptions {
  std::string socket;
  std::string addr;
  bool json = false;
};

// The JSON form of `proxy`.
struct ProxyInfo {
  std::vector<std::string> Addrs;
  bool TUN = false;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    // kOmitEmpty drops Addrs when there is none, so a TUN node prints just {"TUN": true}.
    v("Addrs", s.Addrs, lib::json::kOmitEmpty);
    v("TUN", s.TUN);
  }
};

lib::Error RunProxy(Env& e, const lib::Context& ctx, const ProxyOptions& o,
                    const std::vector<std::string>& args) {
  auto [client, client_err] = e.DaemonClient(o.socket);
  if (client_err) return client_err;
  auto [info, info_err] = client.Info(ctx);
  if (info_err) return info_err;
  // The JSON or text is printed before the checks below, so a run that ends in an error still
  // shows what the daemon reported.
  if (o.json) {
    if (lib::Error err = e.PrintJSON(ProxyInfo{info.ProxyAddrs, info.TUN})) return err;
  } else {
    for (const std::string& addr : info.ProxyAddrs) e.Printf("SOCKS5 proxy: %s\n", addr);
    if (info.ProxyAddrs.empty()) e.Printf("no userspace proxy is running\n");
  }
  if (info.ProxyAddrs.empty()) {
    if (info.TUN) {
      return lib::Error::New(
          "this node is using a TUN device, so the operating system already reaches the "
          "ovrelnet and no proxy is needed");
    }
    return lib::Error::New(
        "no userspace proxy is running: it exists only in userspace mode, so start quelmod with "
        "a userspace data plane and a proxy address");
  }
  const auto& addrs = info.ProxyAddrs;
  if (!o.addr.empty() && std::find(addrs.begin(), addrs.end(), o.addr) == addrs.end()) {
    return lib::Errorf(
        "the proxy is not listening on %s (it is on %s); restart quelmod with the address you "
        "want, or use one of the printed addresses",
        o.addr, lib::Join(addrs, ", "));
  }
  if (!o.json) {
    e.Printf(
        "Only programs configured to use this SOCKS5 proxy reach the ovrelnet; there is no TUN "
        "device to route them.\n");
  }
  return {};
}

}  // namespace

CommandPtr NewExitNodeCommand(Env& e) {
  auto o = std::make_shared<ExitNodeOptions>();
  auto fs = e.NewFlagSet("quelmo exit-node");
  e.AddSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("exit settings"));
  fs->BoolVar(o->advertise, "advertise", false,
              "offer this device as an exit node (administrator approval required)");
  return NewCommand(
      e,
      {.name = "exit-node",
       .usage = "quelmo exit-node [--advertise=true|false] [none|name|IP|node-ID]",
       .short_help = "List, select or stop using an approved Internet exit.",
       .args = ArgRule::Count(0, 1, "select one exit node, or none for ordinary Internet")},
      fs, o, RunExitNode);
}

CommandPtr NewProxyCommand(Env& e) {
  auto o = std::make_shared<ProxyOptions>();
  auto fs = e.NewFlagSet("quelmo proxy");
  e.AddSocketFlag(*fs, o->socket);
  fs->StringVar(o->addr, "addr", "", "check that the proxy is listening on this `address`");
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the proxy addresses"));
  return NewCommand(e,
                    {.name = "proxy",
                     .usage = "quelmo proxy [flags]",
                     .short_help = "Print the SOCKS5 address of the userspace proxy.",
                     .long_help = kProxyLongHelp,
                     .args = ArgRule::None()},
                    fs, o, RunProxy);
}

}  // namespace quelmo::cli
