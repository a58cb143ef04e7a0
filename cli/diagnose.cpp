#include "cli/commands.h"
#include "cli/format.h"

namespace quelmo::cli {

CommandPtr newDiagnoseCommand(env& e) {
  auto fs = e.newFlagSet("quelmo diagnose");
  e.addSocketFlag(*fs);
  fs->Bool("json", false, jsonFlagHelp("a safe connectivity report"));
  fs->Int("port", 0, "optional TCP service port to test");
  fs->DurationFlag("timeout", std::chrono::seconds(15), "maximum diagnostic duration");
  return newCommand("diagnose", "quelmo diagnose [peer] [--port=443] [--json]",
                    "Explain status, verify DNS and optionally test a peer or TCP service.", "", fs,
                    notAvailable("diagnose"));
}

}  // namespace quelmo::cli
