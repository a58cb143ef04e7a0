#include "cli/commands.h"

namespace quelmo::cli {

namespace {

struct desktopOptions {
  std::string socket;
  std::string request;
  std::string progress;
  std::string cancel;
};

lib::Error runDesktop(env& e, const lib::Context& ctx, const desktopOptions& o,
                      const std::vector<std::string>& args) {
  return notAvailable("desktop");
}

}  // namespace

CommandPtr newDesktopCommand(env& e) {
  auto o = std::make_shared<desktopOptions>();
  auto fs = e.newFlagSet("quelmo desktop");
  fs->StringVar(o->request, "request", "", "private desktop request JSON file");
  fs->StringVar(o->progress, "progress", "", "progress JSON file");
  fs->StringVar(o->cancel, "cancel", "", "cancel marker file");
  e.addSocketFlag(*fs, o->socket);
  return newCommand(
      e, {.name = "desktop", .shortHelp = "Run a desktop file request.", .flagsAfterArgs = true},
      fs, o, runDesktop);
}

}  // namespace quelmo::cli
