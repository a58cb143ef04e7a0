#include "cli/commands.h"

namespace quelmo::cli {

CommandPtr newDesktopCommand(env& e) {
  auto fs = e.newFlagSet("quelmo desktop");
  fs->String("request", "", "private desktop request JSON file");
  fs->String("progress", "", "progress JSON file");
  fs->String("cancel", "", "cancel marker file");
  e.addSocketFlag(*fs);
  return newCommand("desktop", "", "Run a desktop file request.", "", fs, notAvailable("desktop"));
}

}  // namespace quelmo::cli
