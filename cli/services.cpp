#include "cli/commands.h"
#include "cli/format.h"
#include "ipn/state/default_dir.h"

namespace quelmo::cli {

namespace {

constexpr char kServicesLongHelp[] =
    "The list joins the shortcuts administrators keep on devices with the HTTPS\n"
    "services devices publish with \"quelmo serve\", and keeps only what the access\n"
    "policy lets one of your devices reach.";

}  // namespace

CommandPtr newServicesCommand(env& e) {
  auto fs = e.newFlagSet("quelmo services");
  fs->String("statedir", state::DefaultDir(),
             "`directory` holding this node's state; the stored session is read from here");
  fs->Bool("json", false, jsonFlagHelp("the directory"));
  return newCommand("services", "quelmo services [--json]",
                    "List the services in your network that your devices may open.",
                    kServicesLongHelp, fs, notAvailable("services"));
}

}  // namespace quelmo::cli
