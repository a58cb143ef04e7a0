/*
 * Implements the update command, which takes one of two routes chosen by the --install flag:
 * asking the running daemon to install a stable release itself, or driving APT directly from the
 * terminal. The APT route first checks that it got no arguments and gets its command lines from
 * AptUpdateCommands. It then confirms through dpkg-query that the package is installed, and runs
 * each command attached to the terminal, stopping at the first one that fails.
 */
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

// Filled by the flag set built in NewUpdateCommand and shared with the handler through the same
// pointer.
struct UpdateOptions {
  std::string socket;
  bool install = false;
};

// dpkg-query's answer is one short status line.
constexpr size_t kStatusLimit = 4096;

// The daemon client's error is returned unchanged, so a daemon that answers with a failure
// produces no success message.
lib::Error RunInstall(Env& e, const lib::Context& ctx, const UpdateOptions& o) {
  auto [client, client_err] = e.DaemonClient(o.socket);
  if (client_err) return client_err;
  if (lib::Error err = client.Update(ctx)) return err;
  e.Printf("已启动稳定版更新，设备可能短暂重新连接。\n");
  return {};
}

// Only this route takes no arguments: --install ignores any, so the rule is
// checked here rather than before the handler.
lib::Error RunAptUpdate(Env& e, const std::vector<std::string>& args) {
  if (lib::Error err = ArgRule::None().Check("update", args)) return err;
  auto [lines, err] =
      AptUpdateCommands(lib::sys::OSName(), lib::sys::EffectiveUserID(), lib::sys::LookPath);
  if (err) return err;
  auto [dpkgQuery, look_err] = lib::sys::LookPath("dpkg-query");
  // A missing dpkg-query is treated like a failed query, so both end in the not-installed error
  // below.
  auto [status, query_err] =
      look_err ? lib::Result<std::string>{"", look_err}
               : lib::sys::RunOutput({dpkgQuery, "-W", "-f=${Status}", "quelmo"}, kStatusLimit);
  if (query_err || lib::TrimSpace(status) != "install ok installed") {
    return lib::Errorf(
        "quelmo is not installed as a Debian package; configure %s and run apt-get install quelmo "
        "first",
        buildinfo::kAPTSetupURL);
  }
  e.Printf("Refreshing APT and upgrading Quelmo; quelmod may briefly reconnect.\n");
  for (const CommandLine& line : lines) {
    // Each program name is looked up again and replaced by the path found, while the error message
    // still shows the line as it was given.
    auto [program, path_err] = lib::sys::LookPath(line[0]);
    CommandLine argv = line;
    argv[0] = program;
    lib::Error run_err = path_err ? path_err : lib::sys::RunAttached(argv);
    if (run_err) return lib::Errorf("%s failed: %w", lib::Join(line, " "), run_err);
  }
  e.Printf("Quelmo update complete.\n");
  return {};
}

lib::Error RunUpdate(Env& e, const lib::Context& ctx, const UpdateOptions& o,
                     const std::vector<std::string>& args) {
  if (o.install) return RunInstall(e, ctx, o);
  return RunAptUpdate(e, args);
}

}  // namespace

CommandPtr NewUpdateCommand(Env& e) {
  auto o = std::make_shared<UpdateOptions>();
  auto fs = e.NewFlagSet("quelmo update");
  fs->BoolVar(o->install, "install", false, "通过已安装的系统服务自动安装稳定版");
  e.AddSocketFlag(*fs, o->socket);
  // flags_after_args lets `update extra --install` still see the flag that follows a positional
  // argument.
  return NewCommand(e,
                    {.name = "update",
                     .usage = "quelmo update",
                     .short_help = "Upgrade the APT-installed Quelmo package on Linux.",
                     .long_help = kUpdateLongHelp,
                     .flags_after_args = true},
                    fs, o, RunUpdate);
}

}  // namespace quelmo::cli
