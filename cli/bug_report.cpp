#include "cli/commands.h"
#include "cli/display.h"
#include "cli/redact.h"
#include "lib/json/writer.h"
#include "lib/strings.h"
#include "lib/sys/directory.h"
#include "lib/tabwriter.h"
#include "lib/time.h"
#include "version/version.h"

namespace quelmo::cli {

namespace {

constexpr char kBugReportLongHelp[] =
    "The output is a single block you can copy into a bug report.\n"
    "\n"
    "It contains public keys and addresses; it never contains private keys, the auth\n"
    "key, or the contents of any file in the state directory — only the names, sizes\n"
    "and permissions of the files there.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo bug-report > quelmo-bug.txt";

struct bugReportOptions {
  std::string socket;
  lib::Duration timeout{};
};

bool isBlank(std::string_view s) { return lib::TrimSpace(s).empty(); }

// A section's body: the redacted JSON, or why there is none.
template <class T>
void printRedacted(env& e, const lib::Result<T>& answer) {
  if (answer.err) {
    e.printf("unavailable: %v\n\n", answer.err);
    return;
  }
  lib::Result<std::string> json = marshalRedacted(answer.value);
  if (json.err) {
    e.printf("unavailable: %v\n\n", json.err);
    return;
  }
  e.printf("%s\n", lib::Verbatim{lib::json::TerminalSafe(json.value)});
}

// Names, modes and sizes only: no file there is opened.
void printStateDir(env& e, const std::string& dir) {
  if (dir.empty()) {
    e.printf("unknown: the daemon did not report its state directory\n\n");
    return;
  }
  auto [entries, err] = lib::sys::ListDir(dir);
  if (err) {
    e.printf("unreadable: %v\n\n", err);
    return;
  }
  e.printf("%s\n", dir);
  lib::TabWriter tw(e.Stdout);
  for (const lib::sys::DirEntry& entry : entries) {
    if (entry.err) {
      // A report on standard output: a closed output has no one to tell.
      (void)tw.Write(lib::Textf("  %s\t(unreadable: %v)\n", entry.name, entry.err));
    } else {
      // Likewise: a closed output has no one to tell.
      (void)tw.Write(lib::Textf("  %s\t%s\t%s\n", entry.name, entry.mode, formatBytes(entry.size)));
    }
  }
  (void)tw.Flush();  // a closed output has no one to tell
  e.printf("\n");
}

// Daemon problems become text in the report; only bad arguments fail.
lib::Error runBugReport(env& e, const lib::Context& parent, const bugReportOptions& o,
                        const std::vector<std::string>& args) {
  const lib::Context ctx = lib::WithTimeout(parent, o.timeout);
  e.printf(
      "--- BEGIN QUELMO BUG REPORT ---\n"
      "# Addresses, states and connectivity data only. Node, machine and disco\n"
      "# keys are redacted (they identify one specific device), the control key is\n"
      "# shown as a short prefix, and private keys and the auth key are not in this\n"
      "# report at all: the state directory is listed without reading any file in\n"
      "# it.\n");
  e.printf("# generated: %s\n\n", lib::Time::Now().Local().FormatRFC3339());
  e.printf("## version\n%s\n", version::Long());

  constexpr char kEnd[] = "--- END QUELMO BUG REPORT ---\n";
  lib::Result<ipnserver::Client> c = e.client(o.socket);
  if (c.err) {
    e.printf("quelmod: not reachable: %v\n\n%s", c.err, lib::Verbatim{kEnd});
    return {};
  }
  std::string stateDir;
  if (auto [info, err] = c.value.Info(ctx); err) {
    e.printf("quelmod: %v\n\n", err);
  } else {
    stateDir = info.StateDir;
    e.printf("quelmod:      %s\n", info.Version);
    e.printf("state dir:    %s\n", isBlank(info.StateDir) ? "-" : info.StateDir);
    e.printf("control url:  %s\n", isBlank(info.ControlURL) ? "-" : info.ControlURL);
    e.printf("control key:  %s\n\n", shortKey(info.ControlKey));
  }
  e.printf("## status --json\n");
  printRedacted(e, c.value.Status(ctx));
  e.printf("## netcheck\n");
  printRedacted(e, c.value.Netcheck(ctx));
  e.printf("## state directory\n");
  printStateDir(e, stateDir);
  e.printf("%s", lib::Verbatim{kEnd});
  return {};
}

}  // namespace

CommandPtr newBugReportCommand(env& e) {
  auto o = std::make_shared<bugReportOptions>();
  auto fs = e.newFlagSet("quelmo bug-report");
  e.addSocketFlag(*fs, o->socket);
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(60),
                  "how long to wait for the connectivity probes");
  return newCommand(e,
                    {.name = "bug-report",
                     .usage = "quelmo bug-report [flags]",
                     .shortHelp = "Collect status, netcheck and version into a pasteable report.",
                     .longHelp = kBugReportLongHelp,
                     .args = argRule::none()},
                    fs, o, runBugReport);
}

}  // namespace quelmo::cli
