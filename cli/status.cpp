/*
 * Implements the status command. It asks the local daemon for one status snapshot and, if asked,
 * narrows the peers with the same filter the client view uses. It then prints JSON, the client
 * view snapshot, or a text report made of a header block and a peer table. RunStatus drives every
 * path. PrintStatus sorts the peers, optionally keeps only active ones, and hands off to
 * PrintStatusHeader and PrintPeerTable, which both align columns through a tab writer. With
 * --watch the request-and-print cycle repeats, sleeping the interval after each text report until
 * the context ends or a step fails.
 */
#include "types/ipn/status.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/display.h"
#include "clientview/build.h"
#include "clientview/peer_filter.h"
#include "lib/keep_until_exit.h"
#include "lib/strings.h"
#include "lib/tabwriter.h"
#include "lib/time.h"
#include "lib/unicase.h"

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

// Filled in by the flag set built in NewStatusCommand and read by RunStatus. A watch of zero means
// a single report. The timeout bounds each daemon request on its own, not the whole watch loop.
struct StatusOptions {
  std::string socket;
  bool json = false;
  bool peers = false;
  bool active = false;
  bool view = false;
  std::string filter;
  bool online = false;
  lib::Duration watch{0};
  lib::Duration timeout{0};
};

bool IsBlank(std::string_view s) { return lib::TrimSpace(s).empty(); }

// Whitespace-only values also count as missing. The returned view points into s, so s must outlive
// it, which holds for the status fields passed here.
std::string_view OrDash(const std::string& s) { return IsBlank(s) ? "-" : std::string_view(s); }

// The table shows only the first address, so a peer with both an IPv4 and an IPv6 address shows
// just the one listed first.
std::string FirstAddr(const std::vector<lib::netip::Addr>& addrs) {
  return addrs.empty() ? "-" : addrs.front().String();
}

// Keeps the peers that the snapshot view's filter keeps.
void FilterPeers(ipn::Status& st, const std::string& filter, bool online) {
  // The filter judges peers the way the view sees them, and MakePeer is told whether the backend
  // runs. In the tests, --online on a NeedsLogin node therefore leaves no peers and the header
  // reads "peers: none".
  const bool running = st.BackendState == ipn::kRunning;
  const clientview::PeerFilter keep(filter, online);
  std::erase_if(st.Peer, [&](const auto& item) {
    return !keep.Keep(clientview::MakePeer(item.second, running));
  });
}

// The TUN flag is checked before the backend state, so a device-mode node reports "device" even in
// NoState. Only a non-TUN node separates running userspace from "not running".
std::string TUNText(const ipn::Status& st) {
  if (st.TUN) return "device (the operating system routes the ovrelnet)";
  if (st.BackendState == ipn::kRunning) {
    return "userspace (use `quelmo proxy` to reach the ovrelnet)";
  }
  return "not running";
}

std::string PeerStatusText(const ipn::PeerStatus& p) {
  std::string s = p.Online ? "online" : "offline";
  if (p.Active) s += ", active";
  // ExitNode is checked first, so a peer that is both the exit node and an exit option shows only
  // "exit node". Only the first tag is appended, e.g. tag:exit out of tag:exit and tag:b.
  if (p.ExitNode) {
    s += ", exit node";
  } else if (p.ExitNodeOption) {
    s += ", exit option";
  }
  if (!p.Tags.empty()) s += ", " + p.Tags.front();
  return s;
}

// count is the number of peers the table will show after --active filtering, not the size of
// st.Peer.
void PrintStatusHeader(Env& e, const ipn::Status& st, size_t count) {
  std::string rows;
  // Values may come from other machines (names, versions, health texts).
  auto row = [&rows](std::string_view label, std::string_view value) {
    rows += lib::Textf("%s\t%s\n", label, value);
  };
  const auto& self = st.Self;
  row("backend state:", st.BackendState.String());
  row("version:", OrDash(st.Version));
  row("account:", OrDash(st.Username));
  row("tun:", TUNText(st));
  if (!self) {
    row("node:", "(none yet)");
  } else {
    std::string name = self->DisplayName();
    row("node:", name.empty() ? "(unnamed)" : name);
  }
  row("node id:", self ? OrDash(self->StableID) : "-");
  row("addresses:", FormatAddrs(st.OvrelIPs));
  row("node key:", self ? ShortKey(self->Key.String()) : "-");
  row("machine key:", self ? ShortKey(self->Machine.String()) : "-");
  // The ovrelnet, ridavize and exit node rows appear only when there is something to show, so the
  // header length varies. The health row is always present and reads "ok" when the list is empty.
  if (st.CurrentOvrelnet && !st.CurrentOvrelnet->Name.empty()) {
    row("ovrelnet:", st.CurrentOvrelnet->Name);
  }
  if (!st.RidavIZESuffix.empty()) row("ridavize:", st.RidavIZESuffix);
  if (const auto& exit = st.ExitNodeStatus) {
    row("exit node:", lib::Textf("%s (online: %v)", exit->ID, exit->Online));
  }
  if (st.Health.empty()) row("health:", "ok");
  for (const std::string& h : st.Health) row("health:", h);
  row("peers:", count == 0 ? "none" : std::to_string(count));

  // All rows reach the tab writer together, so it sees every label before choosing the width of
  // the first column.
  lib::TabWriter tw(e.Stdout);
  (void)tw.Write(rows);  // a closed output has no one to tell
  (void)tw.Flush();      // a closed output has no one to tell
  e.Printf("\n");
  if (st.BackendState != ipn::kRunning) {
    e.Printf("hint: the node is not running; run `quelmo up` to bring it up\n\n");
  }
}

// When running is false the path and relay columns stay "-" and every status reads
// local-disconnected, because peer data is not current then.
lib::Error PrintPeerTable(Env& e, const std::vector<const ipn::PeerStatus*>& peers, bool running) {
  // Rows go to the table as they are made: it holds them until the widths are known.
  lib::TabWriter tw(e.Stdout);
  if (lib::Error err =
          tw.Write("NAME\tOS\tADDRESS\tPATH\tRELAY\tLAST-HANDSHAKE\tRX\tTX\tSTATUS\n")) {
    return err;
  }
  const lib::Time now = lib::Time::Now();
  for (const ipn::PeerStatus* p : peers) {
    std::string_view path = "-";
    std::string_view relay = "-";
    std::string status;
    if (!running) {
      status = "local-disconnected (peer status unknown)";
    } else {
      // A current endpoint means direct even when a relay region is also known, so gw shows
      // "direct" with relay hkg. With no endpoint, a known relay gives "relay"; otherwise the
      // column shows "-".
      if (!p->CurAddr.empty()) {
        path = "direct";
      } else if (!p->Relay.empty()) {
        path = "relay";
      }
      relay = OrDash(p->Relay);
      status = PeerStatusText(*p);
    }
    // Cells go straight to the table, escaped there: ten thousand peers are
    // ninety thousand cells.
    if (lib::Error err = tw.WriteRow({PeerName(*p), OrDash(p->OS), FirstAddr(p->OvrelIPs), path,
                                      relay, FormatAgo(p->LastHandshake, now),
                                      FormatBytes(p->RxBytes), FormatBytes(p->TxBytes), status})) {
      return err;
    }
  }
  return tw.Flush();
}

lib::Error PrintStatus(Env& e, const ipn::Status& st, bool peers_only, bool active_only) {
  // SortPeers fixes the display order. --active then drops idle peers, and the header's peer count
  // uses what remains.
  std::vector<const ipn::PeerStatus*> peers = ipn::SortPeers(&st);
  if (active_only) std::erase_if(peers, [](const ipn::PeerStatus* p) { return !p->Active; });
  if (!peers_only) PrintStatusHeader(e, st, peers.size());
  // An empty list, whether there were no peers or filtering removed them all, prints a message
  // instead of a bare table heading.
  if (!peers.empty()) return PrintPeerTable(e, peers, st.BackendState == ipn::kRunning);
  if (active_only) {
    e.Printf("no peers are carrying traffic right now\n");
  } else {
    e.Printf("no peers: this node is the only one in the ovrelnet so far\n");
  }
  return {};
}

lib::Error RunStatus(Env& e, const lib::Context& ctx, const StatusOptions& f,
                     const std::vector<std::string>& args) {
  // The client is made before any flag check, so a bad socket is reported ahead of bad --watch or
  // --timeout values.
  lib::Result<ipnserver::Client> client = e.DaemonClient(f.socket);
  if (client.err) return client.err;
  // A negative interval also fails the one-second check. All checks run before the first request,
  // so rejected flags never reach the daemon.
  if (f.watch != lib::Duration(0)) {
    if (f.watch < std::chrono::seconds(1)) return lib::Errorf("--watch must be at least 1s");
    if (f.json || f.view) return lib::Errorf("--watch cannot be combined with JSON output");
  }
  if (f.timeout <= lib::Duration(0)) return lib::Errorf("--timeout must be positive");

  for (;;) {
    // Each pass makes a fresh request bounded by --timeout. Any error, a timeout included, ends
    // the command even in watch mode.
    lib::Result<ipn::Status> st = client.value.Status(lib::WithTimeout(ctx, f.timeout));
    if (st.err) return st.err;
    // The view path builds and filters its own snapshot from the unfiltered status and returns
    // before FilterPeers runs, so --json, --peers and --active have no effect here.
    if (f.view) {
      return e.PrintJSON(clientview::Build(&st.value).Filter(f.filter, f.online));
    }
    // Filtering happens before the JSON branch, so --json prints the narrowed status. A blank
    // filter without --online skips it.
    if (!f.filter.empty() || f.online) FilterPeers(st.value, f.filter, f.online);
    if (f.json) {
      lib::Error err = e.PrintJSON(st.value);
      lib::KeepUntilExit(std::move(st.value));
      return err;
    }
    if (f.watch != lib::Duration(0)) {
      e.Printf("\n[%s]\n", lib::Time::Now().Format("%H:%M:%S"));
    }
    // peers_only is also set by --active, so the header appears only when neither --peers nor
    // --active is given.
    lib::Error err = PrintStatus(e, st.value, f.peers || f.active, f.active);
    if (err || f.watch == lib::Duration(0)) {
      lib::KeepUntilExit(std::move(st.value));
      return err;
    }
    // Counted from the end of the report, so a slow daemon is never asked
    // more often than the interval.
    if (lib::Error err = ctx.Sleep(f.watch)) return err;
  }
}

}  // namespace

// The options live in a shared pointer, so the flag set's bound variables and the handler use the
// same object after this returns. The timeout defaults to five seconds and watch to off.
CommandPtr NewStatusCommand(Env& e) {
  auto o = std::make_shared<StatusOptions>();
  auto fs = e.NewFlagSet("quelmo status");
  e.AddSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the whole status"));
  fs->BoolVar(o->peers, "peers", false, "print only the peer table");
  fs->BoolVar(o->active, "active", false, "print only peers with recent traffic");
  fs->BoolVar(o->view, "view", false, "print the safe client presentation snapshot as JSON");
  fs->StringVar(o->filter, "filter", "", "find devices by name, DNS, IP or OS");
  fs->BoolVar(o->online, "online", false, "show only online peers while this node is connected");
  fs->DurationVar(o->watch, "watch", lib::Duration(0),
                  "repeat status at this interval, e.g. 5s; Ctrl+C stops");
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(5),
                  "maximum wait for each local status request");
  return NewCommand(e,
                    {.name = "status",
                     .usage = "quelmo status [flags]",
                     .short_help = "Show what this node is doing and how it reaches each peer.",
                     .long_help = kStatusLongHelp,
                     .args = ArgRule::None()},
                    fs, o, RunStatus);
}

}  // namespace quelmo::cli
