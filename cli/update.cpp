#include <string>
#include <vector>

#include "buildinfo.h"
#include "cli/apt_update.h"
#include "cli/commands.h"
#include "lib/strings.h"
#include "lib/sys/exec.h"
#include "lib/sys/host.h"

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

// dpkg-query's answer is one short status line.
constexpr size_t kStatusLimit = 4096;

lib::Error runInstall(env& e, const lib::Context& ctx, const updateOptions& o) {
  auto [client, client_err] = e.client(o.socket);
  if (client_err) return client_err;
  if (lib::Error err = client.Update(ctx)) return err;
  e.printf("已启动稳定版更新，设备可能短暂重新连接。\n");
  return {};
}

// Only this route takes no arguments: --install ignores any, so the rule is
// checked here rather than before the handler.
lib::Error runAptUpdate(env& e, const std::vector<std::string>& args) {
  if (lib::Error err = argRule::none().check("update", args)) return err;
  auto [lines, err] =
      aptUpdateCommands(lib::sys::OSName(), lib::sys::EffectiveUserID(), lib::sys::LookPath);
  if (err) return err;
  auto [dpkgQuery, look_err] = lib::sys::LookPath("dpkg-query");
  auto [status, query_err] =
      look_err ? lib::Result<std::string>{"", look_err}
               : lib::sys::RunOutput({dpkgQuery, "-W", "-f=${Status}", "quelmo"}, kStatusLimit);
  if (query_err || lib::TrimSpace(status) != "install ok installed") {
    return lib::Errorf(
        "quelmo is not installed as a Debian package; configure %s and run apt-get install quelmo "
        "first",
        buildinfo::kAPTSetupURL);
  }
  e.printf("Refreshing APT and upgrading Quelmo; quelmod may briefly reconnect.\n");
  for (const CommandLine& line : lines) {
    auto [program, path_err] = lib::sys::LookPath(line[0]);
    CommandLine argv = line;
    argv[0] = program;
    lib::Error run_err = path_err ? path_err : lib::sys::RunAttached(argv);
    if (run_err) return lib::Errorf("%s failed: %w", lib::Join(line, " "), run_err);
  }
  e.printf("Quelmo update complete.\n");
  return {};
}

lib::Error runUpdate(env& e, const lib::Context& ctx, const updateOptions& o,
                     const std::vector<std::string>& args) {
  if (o.install) return runInstall(e, ctx, o);
  return runAptUpdate(e, args);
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
                     .longHelp = kUpdateLongHelp,
                     .flagsAfterArgs = true},
                    fs, o, runUpdate);
}

}  // namespace quelmo::cli
