/*
 * Builds the version and bug-report commands. version always reports the CLI's own version, then
 * asks the daemon over its socket for its version. A daemon that cannot be reached or is not
 * running becomes part of the answer, not a returned error. With --json the same record is printed
 * as an object instead of lines. bug-report declares its socket and timeout flags and its help
 * text, and its run is handled by notAvailable.
 */
#include "cli/commands.h"
#include "cli/format.h"
#include "lib/strings.h"
#include "version/version.h"

namespace quelmo::cli {

namespace {

constexpr char kVersionLongHelp[] =
    "A daemon that is not running is not an error here: the version of a machine\n"
    "that cannot start quelmod is exactly what someone needs to know.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo version\n"
    "  quelmo version --json";

constexpr char kBugReportLongHelp[] =
    "The output is a single block you can copy into a bug report.\n"
    "\n"
    "It contains public keys and addresses; it never contains private keys, the auth\n"
    "key, or the contents of any file in the state directory — only the names, sizes\n"
    "and permissions of the files there.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo bug-report > quelmo-bug.txt";

struct versionInfo {
  std::string CLI;
  std::string Daemon;
  std::string DaemonError;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("CLI", s.CLI);
    // kOmitEmpty drops Daemon and DaemonError from the JSON while they are empty, so a stopped
    // daemon with no other error yields only the CLI member.
    v("Daemon", s.Daemon, lib::json::kOmitEmpty);
    v("DaemonError", s.DaemonError, lib::json::kOmitEmpty);
  }
};

// An empty string also counts as blank, since find_first_not_of then finds nothing.
bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\n\v\f\r") == s.npos; }

// A daemon that cannot be reached is part of the answer, not a failure.
lib::Error runVersion(env& e, const lib::Context& ctx, const lib::flag::FlagSet& fs,
                      const std::string& socket, bool json, const std::vector<std::string>& args) {
  if (!args.empty()) return lib::Errorf("version takes no arguments, got %q", args.front());
  versionInfo info;
  info.CLI = version::Long();
  const std::string address = e.socketPath(fs, socket, "");
  lib::Result<ipnserver::Client> c = e.client(address);
  // There are three outcomes. No client fills DaemonError, and a version answer fills Daemon. A
  // failed call fills DaemonError unless the daemon is simply not running, in which case both
  // fields stay empty.
  if (c.err) {
    info.DaemonError = c.err.message();
  } else if (lib::Result<std::string> v = c.value.Version(ctx); !v.err) {
    info.Daemon = v.value;
  } else if (!v.err.Is(ipnserver::ErrNotRunning())) {
    info.DaemonError = v.err.message();
  }
  if (json) return e.printJSON(info);
  e.printf("%s\n", info.CLI);
  if (!info.Daemon.empty()) {
    // The daemon's string is passed through EscapeControls before it reaches the terminal.
    e.printf("%s (quelmod)\n", lib::EscapeControls(info.Daemon));
  } else {
    // The address tried, which is the root's --socket when only that was given.
    e.printf("quelmod: not running (%s)\n", isBlank(address) ? "-" : address);
  }
  return {};
}

}  // namespace

CommandPtr newVersionCommand(env& e) {
  auto fs = e.newFlagSet("quelmo version");
  std::string& socket = e.addSocketFlag(*fs);
  bool& json = fs->Bool("json", false, jsonFlagHelp("both versions"));
  const lib::flag::FlagSet& flags = *fs;
  // The lambda refers to the flag variables returned above, so each run sees the values parsed
  // from its own command line.
  return newCommand(
      "version", "quelmo version [flags]",
      "Print the CLI's version and, if it is running, the daemon's.", kVersionLongHelp, fs,
      [&e, &flags, &socket, &json](const lib::Context& ctx, const std::vector<std::string>& args) {
        return runVersion(e, ctx, flags, socket, json, args);
      });
}

CommandPtr newBugReportCommand(env& e) {
  auto fs = e.newFlagSet("quelmo bug-report");
  e.addSocketFlag(*fs);
  fs->DurationFlag("timeout", std::chrono::seconds(60),
                   "how long to wait for the connectivity probes");
  return newCommand("bug-report", "quelmo bug-report [flags]",
                    "Collect status, netcheck and version into a pasteable report.",
                    kBugReportLongHelp, fs, notAvailable("bug-report"));
}

}  // namespace quelmo::cli
