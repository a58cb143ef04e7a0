#include "cli/commands.h"
#include "cli/format.h"

namespace quelmo::cli {

namespace {

struct diagnoseOptions {
  std::string socket;
  bool json = false;
  int64_t port = 0;
  lib::Duration timeout{};
};

lib::Error runDiagnose(env& e, const lib::Context& ctx, const diagnoseOptions& o,
                       const std::vector<std::string>& args) {
  return notAvailable("diagnose");
}

}  // namespace

CommandPtr newDiagnoseCommand(env& e) {
  auto o = std::make_shared<diagnoseOptions>();
  auto fs = e.newFlagSet("quelmo diagnose");
  e.addSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("a safe connectivity report"));
  fs->IntVar(o->port, "port", 0, "optional TCP service port to test");
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(15), "maximum diagnostic duration");
  return newCommand(
      e,
      {.name = "diagnose",
       .usage = "quelmo diagnose [peer] [--port=443] [--json]",
       .shortHelp = "Explain status, verify DNS and optionally test a peer or TCP service.",
       .flagsAfterArgs = true},
      fs, o, runDiagnose);
}

}  // namespace quelmo::cli
