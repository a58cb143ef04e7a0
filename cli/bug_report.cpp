#include "cli/commands.h"
#include "cli/display.h"
#include "cli/redact.h"
#include "lib/json/writer.h"
#include "lib/strings.h"
#include "lib/sys/directory.h"
#include "lib/tabwriter.h"
#include "lib/time.h"
#include "lib/url.h"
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

struct BugReportOptions {
  std::string socket;
  lib::Duration timeout{};
};

bool IsBlank(std::string_view s) { return lib::TrimSpace(s).empty(); }

// A section's body: the redacted JSON, or why there is none.
template <class T>
void PrintRedacted(Env& e, const lib::Result<T>& answer) {
  if (answer.err) {
    e.Printf("unavailable: %s\n\n", lib::RedactURLPasswords(answer.err.message()));
    return;
  }
  lib::Result<std::string> json = MarshalRedacted(answer.value);
  if (json.err) {
    e.Printf("unavailable: %v\n\n", json.err);
    return;
  }
  e.Printf("%s\n", lib::Verbatim{lib::json::TerminalSafe(json.value)});
}

// Names, modes and sizes only: no file there is opened.
void PrintStateDir(Env& e, const std::string& dir) {
  if (dir.empty()) {
    e.Printf("unknown: the daemon did not report its state directory\n\n");
    return;
  }
  auto [entries, err] = lib::sys::ListDir(dir);
  if (err) {
    e.Printf("unreadable: %v\n\n", err);
    return;
  }
  e.Printf("%s\n", dir);
  lib::TabWriter tw(e.Stdout);
  for (const lib::sys::DirEntry& entry : entries) {
    if (entry.err) {
      // A report on standard output: a closed output has no one to tell.
      (void)tw.Write(lib::Textf("  %s\t(unreadable: %v)\n", entry.name, entry.err));
    } else {
      // Likewise: a closed output has no one to tell.
      (void)tw.Write(lib::Textf("  %s\t%s\t%s\n", entry.name, entry.mode, FormatBytes(entry.size)));
    }
  }
  (void)tw.Flush();  // a closed output has no one to tell
  e.Printf("\n");
}

// Daemon problems become text in the report; only bad arguments fail.
lib::Error RunBugReport(Env& e, const lib::Context& parent, const BugReportOptions& o,
                        const std::vector<std::string>& args) {
  const lib::Context ctx = lib::WithTimeout(parent, o.timeout);
  e.Printf(
      "--- BEGIN QUELMO BUG REPORT ---\n"
      "# Addresses, states and connectivity data only. Node, machine and disco\n"
      "# keys are redacted (they identify one specific device), the control key is\n"
      "# shown as a short prefix, and private keys and the auth key are not in this\n"
      "# report at all: the state directory is listed without reading any file in\n"
      "# it.\n");
  e.Printf("# generated: %s\n\n", lib::Time::Now().Local().FormatRFC3339());
  e.Printf("## version\n%s\n", version::Long());

  constexpr char kEnd[] = "--- END QUELMO BUG REPORT ---\n";
  lib::Result<ipnserver::Client> c = e.DaemonClient(o.socket);
  if (c.err) {
    e.Printf("quelmod: not reachable: %s\n\n%s", lib::RedactURLPasswords(c.err.message()),
             lib::Verbatim{kEnd});
    return {};
  }
  std::string state_dir;
  if (auto [info, err] = c.value.Info(ctx); err) {
    e.Printf("quelmod: %s\n\n", lib::RedactURLPasswords(err.message()));
  } else {
    state_dir = info.StateDir;
    e.Printf("quelmod:      %s\n", info.Version);
    e.Printf("state dir:    %s\n", IsBlank(info.StateDir) ? "-" : info.StateDir);
    e.Printf("control url:  %s\n",
             IsBlank(info.ControlURL) ? "-" : lib::RedactURLPasswords(info.ControlURL));
    e.Printf("control key:  %s\n\n", ShortKey(info.ControlKey));
  }
  e.Printf("## status --json\n");
  PrintRedacted(e, c.value.Status(ctx));
  e.Printf("## netcheck\n");
  PrintRedacted(e, c.value.Netcheck(ctx));
  e.Printf("## state directory\n");
  PrintStateDir(e, state_dir);
  e.Printf("%s", lib::Verbatim{kEnd});
  return {};
}

}  // namespace

CommandPtr NewBugReportCommand(Env& e) {
  auto o = std::make_shared<BugReportOptions>();
  auto fs = e.NewFlagSet("quelmo bug-report");
  e.AddSocketFlag(*fs, o->socket);
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(60),
                  "how long to wait for the connectivity probes");
  return NewCommand(e,
                    {.name = "bug-report",
                     .usage = "quelmo bug-report [flags]",
                     .short_help = "Collect status, netcheck and version into a pasteable report.",
                     .long_help = kBugReportLongHelp,
                     .args = ArgRule::None()},
                    fs, o, RunBugReport);
}

}  // namespace quelmo::cli
