/*
 * Implements ping: it sends --count pings to one peer through the daemon, each with its own
 * --timeout. It prints a line per attempt as it goes, then a loss and round-trip summary, or
 * everything as one JSON object. The command fails only when no attempt got a reply. PingAttempt
 * turns each daemon answer into a line, and PingSummary derives the counts and bounds from the
 * attempts.
 */
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/display.h"
#include "lib/json/duration_codec.h"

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

struct PingOptions {
  std::string socket;
  int64_t count = 3;
  lib::Duration timeout{0};
  bool json = false;
};

struct PingAttempt {
  std::string Target;
  lib::Duration Latency{0};
  std::string IP;
  std::string Path;
  std::string Error;

  // The line text after "attempt N: ".
  std::string Describe() const {
    if (!Error.empty()) return "failed: " + Error;
    const std::string& addr = IP.empty() ? Target : IP;
    if (!Path.empty()) return lib::Textf("%s via %s (%s)", FormatLatency(Latency), Path, addr);
    return lib::Textf("%s (%s)", FormatLatency(Latency), addr);
  }

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Target", s.Target);
    v("Latency", s.Latency, lib::json::kOmitEmpty);
    v("IP", s.IP, lib::json::kOmitEmpty);
    v("Path", s.Path, lib::json::kOmitEmpty);
    v("Error", s.Error, lib::json::kOmitEmpty);
  }
};

struct PingSummary {
  std::string Target;
  std::vector<PingAttempt> Attempts;
  int64_t Sent = 0;
  int64_t Received = 0;
  double LossPercent = 0;
  lib::Duration Min{0};
  lib::Duration Avg{0};
  lib::Duration Max{0};

  void Summarize() {
    // For example, replies of 10ms and 30ms plus one failure give Sent 3, Received 2, Min 10ms,
    // Max 30ms, Avg 20ms and LossPercent 33.3, printed as 33%.
    Sent = static_cast<int64_t>(Attempts.size());
    // The daemon's latencies are 64-bit counts: their sum may not fit in one.
    // The average of values that do fit always fits, between Min and Max.
    __int128 sum = 0;
    for (const PingAttempt& a : Attempts) {
      if (!a.Error.empty()) continue;
      // The first reply sets both bounds, so a reply of 0 is not taken for "none yet".
      if (Received == 0 || Min > a.Latency) Min = a.Latency;
      if (Received == 0 || a.Latency > Max) Max = a.Latency;
      ++Received;
      sum += a.Latency.count();
    }
    // With no replies, Min, Avg and Max stay zero and are left out of the JSON.
    if (Received > 0) Avg = lib::Duration(static_cast<int64_t>(sum / Received));
    if (Sent > 0)
      LossPercent = 100.0 * static_cast<double>(Sent - Received) / static_cast<double>(Sent);
  }

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Target", s.Target);
    v("Attempts", s.Attempts);
    v("Sent", s.Sent);
    v("Received", s.Received);
    v("LossPercent", s.LossPercent);
    v("Min", s.Min, lib::json::kOmitEmpty);
    v("Avg", s.Avg, lib::json::kOmitEmpty);
    v("Max", s.Max, lib::json::kOmitEmpty);
  }
};

std::string PingPath(const ovrelcfg::PingResult& r) {
  // A direct endpoint wins over a relay region. With neither, the path is empty and Describe
  // leaves out "via".
  if (!r.Endpoint.empty()) return "direct " + r.Endpoint;
  if (r.DERPRegionID != 0) return lib::Textf("relay:%d", r.DERPRegionID);
  return "";
}

PingAttempt Attempt(const std::string& target, const lib::Result<ovrelcfg::PingResult>& r) {
  PingAttempt a{.Target = target, .Latency = lib::Duration(0), .IP = "", .Path = "", .Error = ""};
  if (r.err) {
    // The call itself failed, so the attempt records the call's own error message.
    a.Error = r.err.message();
  } else if (!r.value.Err.empty()) {
    // The daemon answered that the ping failed: no reply, whatever else it says.
    a.Error = r.value.Err;
  } else {
    a.Latency = r.value.Latency;
    a.IP = r.value.IP;
    a.Path = PingPath(r.value);
  }
  return a;
}

void PrintPingSummary(Env& e, const PingSummary& s) {
  e.Printf("\n%d sent, %d received, %.0f%% loss\n", s.Sent, s.Received, s.LossPercent);
  if (s.Received == 0) return;
  e.Printf("rtt min/avg/max = %s/%s/%s\n", FormatLatency(s.Min), FormatLatency(s.Avg),
           FormatLatency(s.Max));
  int64_t relayed = 0;
  for (const PingAttempt& a : s.Attempts) {
    // Failed attempts have an empty Path, so only replies are counted here and compared with
    // Received.
    if (a.Path.starts_with("relay:")) ++relayed;
  }
  if (relayed == s.Received) {
    e.Printf(
        "note: every reply came through a relay; run `quelmo netcheck` to see why the direct path "
        "is unavailable\n");
  }
}

lib::Error RunPing(Env& e, const lib::Context& ctx, const PingOptions& o,
                   const std::vector<std::string>& args) {
  // Both flags are checked before the daemon is contacted.
  if (o.count < 1) return lib::Errorf("--count must be at least 1, got %d", o.count);
  if (o.timeout.count() <= 0) {
    return lib::Errorf("--timeout must be positive, got %s", lib::FormatDuration(o.timeout));
  }
  lib::Result<ipnserver::Client> c = e.DaemonClient(o.socket);
  if (c.err) return c.err;

  PingSummary s;
  // args.front() relies on the ArgRule::Count(1, 1) given in NewPingCommand.
  s.Target = args.front();
  for (int64_t n = 1; n <= o.count; ++n) {
    // Each attempt gets a fresh timeout from the caller's context, so a slow attempt does not
    // shorten the next one.
    PingAttempt a = Attempt(s.Target, c.value.Ping(lib::WithTimeout(ctx, o.timeout), s.Target));
    if (!o.json) e.Printf("attempt %d: %s\n", n, a.Describe());
    s.Attempts.push_back(std::move(a));
  }
  s.Summarize();
  if (o.json) {
    if (lib::Error err = e.PrintJSON(s)) return err;
  } else {
    PrintPingSummary(e, s);
  }
  // Output is printed first, so a run with no replies still shows its attempts and summary before
  // failing.
  if (s.Received == 0) return lib::Errorf("no reply from %s in %d attempts", s.Target, s.Sent);
  return {};
}

}  // namespace

CommandPtr NewPingCommand(Env& e) {
  auto o = std::make_shared<PingOptions>();
  auto fs = e.NewFlagSet("quelmo ping");
  e.AddSocketFlag(*fs, o->socket);
  fs->IntVar(o->count, "count", 3, "number of `attempts` to make");
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(5),
                  "how long to wait for each attempt");
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the attempts and the summary"));
  // flags_after_args lets flags follow the target, as in the examples.
  return NewCommand(
      e,
      {.name = "ping",
       .usage = "quelmo ping <peer> [flags]",
       .short_help = "Measure reachability to a peer and show the path taken.",
       .long_help = kPingLongHelp,
       .flags_after_args = true,
       .args = ArgRule::Count(1, 1, "ping needs exactly one target, e.g. `quelmo ping gateway`")},
      fs, o, RunPing);
}

}  // namespace quelmo::cli
