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

struct updateOptions {
  std::string socket;
  bool install = false;
};

lib::Error runUpdate(env& e, const lib::Context& ctx, const updateOptions& o,
                     const std::vector<std::string>& args) {
  return notAvailable("update");
}

}  // namespace

CommandPtr newUpdateCommand(env& e) {
  auto o = std::make_shared<updateOptions>();
  auto fs = e.newFlagSet("quelmo update");
  fs->BoolVar(o->install, "install", false, "通过已安装的系统服务自动安装稳定版");
  e.addSocketFlag(*fs, o->socket);
  return newCommand(e,
                    {.name = "update",
                     .usage = "quelmo update",
                     .shortHelp = "Upgrade the APT-installed Quelmo package on Linux.",
                     .longHelp = kUpdateLongHelp},
                    fs, o, runUpdate);
}

}  // namespace quelmo::cli
