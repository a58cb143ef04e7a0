/*
 * Implements the version command, which prints the CLI's version and, when the daemon can be
 * asked, the daemon's, either as text or as JSON. A failure to reach the daemon is recorded in the
 * output rather than returned as the command's error.
 */
#include "version/version.h"

#include "cli/commands.h"
#include "cli/display.h"
#include "lib/strings.h"

namespace quelmo::cli {

namespace {

constexpr char kVersionLongHelp[] =
    "A daemon that is not running is not an error here: the version of a machine\n"
    "that cannot start quelmod is exactly what someone needs to know.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo version\n"
    "  quelmo version --json";

struct VersionInfo {
  std::string CLI;
  std::string Daemon;
  std::string DaemonError;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("CLI", s.CLI);
    // Daemon and DaemonError are left out of the JSON when empty, so a daemon that is simply not
    // running yields an object with only CLI.
    v("Daemon", s.Daemon, lib::json::kOmitEmpty);
    v("DaemonError", s.DaemonError, lib::json::kOmitEmpty);
  }
};

// An empty string also counts as blank, since find_first_not_of then returns npos.
bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\n\v\f\r") == s.npos; }

struct VersionOptions {
  std::string socket;
  bool json = false;
};

// A daemon that cannot be reached is part of the answer, not a failure.
lib::Error RunVersion(Env& e, const lib::Context& ctx, const VersionOptions& o,
                      const std::vector<std::string>& args) {
  VersionInfo info;
  info.CLI = version::Long();
  lib::Result<ipnserver::Client> c = e.DaemonClient(o.socket);
  if (c.err) {
    info.DaemonError = c.err.message();
  } else if (lib::Result<std::string> v = c.value.Version(ctx); !v.err) {
    info.Daemon = v.value;
  } else if (!v.err.Is(ipnserver::ErrNotRunning())) {
    info.DaemonError = v.err.message();
  }
  if (o.json) return e.PrintJSON(info);
  // In text form DaemonError is never printed; without a daemon version, the line shows the socket
  // flag, or a dash when it was blank.
  e.Printf("%s\n", info.CLI);
  if (!info.Daemon.empty()) {
    e.Printf("%s (quelmod)\n", info.Daemon);
  } else {
    // The address tried, which is the root's --socket when only that was given.
    e.Printf("quelmod: not running (%s)\n", IsBlank(o.socket) ? "-" : o.socket);
  }
  return {};
}

}  // namespace

CommandPtr NewVersionCommand(Env& e) {
  auto o = std::make_shared<VersionOptions>();
  auto fs = e.NewFlagSet("quelmo version");
  e.AddSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("both versions"));
  return NewCommand(e,
                    {.name = "version",
                     .usage = "quelmo version [flags]",
                     .short_help = "Print the CLI's version and, if it is running, the daemon's.",
                     .long_help = kVersionLongHelp,
                     .args = ArgRule::None()},
                    fs, o, RunVersion);
}

}  // namespace quelmo::cli
