#include "cli/commands.h"

namespace quelmo::cli {

namespace {

constexpr char kUpdateLongHelp[] =
    "Refresh APT metadata and upgrade only the quelmo package from the\n"
    "configured signed repository. The package restarts quelmod to use the new\n"
    "binary, so active connections may briefly reconnect. On a non-root account,\n"
    "sudo asks for permission in the terminal.\n"
    "\n"
    "EXAMPLE\n"
    "  quelmo update";

}  // namespace

CommandPtr newUpdateCommand(env& e) {
  auto fs = e.newFlagSet("quelmo update");
  fs->Bool("install", false, "通过已安装的系统服务自动安装稳定版");
  e.addSocketFlag(*fs);
  return newCommand("update", "quelmo update", "Upgrade the APT-installed Quelmo package on Linux.",
                    kUpdateLongHelp, fs, notAvailable("update"));
}

}  // namespace quelmo::cli
