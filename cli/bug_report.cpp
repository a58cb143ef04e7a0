#include "cli/commands.h"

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

lib::Error runBugReport(env& e, const lib::Context& ctx, const bugReportOptions& o,
                        const std::vector<std::string>& args) {
  return notAvailable("bug-report");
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
                     .longHelp = kBugReportLongHelp},
                    fs, o, runBugReport);
}

}  // namespace quelmo::cli
