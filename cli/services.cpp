#include "cli/commands.h"
#include "cli/format.h"
#include "ipn/state/default_dir.h"

namespace quelmo::cli {

namespace {

constexpr char kServicesLongHelp[] =
    "The list joins the shortcuts administrators keep on devices with the HTTPS\n"
    "services devices publish with \"quelmo serve\", and keeps only what the access\n"
    "policy lets one of your devices reach.";

struct servicesOptions {
  std::string stateDir;
  bool json = false;
};

lib::Error runServices(env& e, const lib::Context& ctx, const servicesOptions& o,
                       const std::vector<std::string>& args) {
  return notAvailable("services");
}

}  // namespace

CommandPtr newServicesCommand(env& e) {
  auto o = std::make_shared<servicesOptions>();
  auto fs = e.newFlagSet("quelmo services");
  fs->StringVar(o->stateDir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the stored session is read from here");
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("the directory"));
  return newCommand(e,
                    {.name = "services",
                     .usage = "quelmo services [--json]",
                     .shortHelp = "List the services in your network that your devices may open.",
                     .longHelp = kServicesLongHelp,
                     .flagsAfterArgs = true},
                    fs, o, runServices);
}

}  // namespace quelmo::cli
