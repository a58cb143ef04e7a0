#include "cli/cli.h"

#include "cli/commands.h"
#include "lib/sys/console.h"
#include "lib/sys/host.h"
#include "lib/url.h"

namespace quelmo::cli {

namespace {

constexpr char kRootLongHelp[] =
    "quelmo talks to the running quelmod daemon over a local socket; it needs\n"
    "no privileges and never touches this node's keys.\n"
    "\n"
    "Run \"quelmo <command> --help\" for the flags of one command.";

lib::Error runRoot(const std::vector<std::string>& args) {
  if (args.empty()) return lib::flag::ErrHelp();
  return unknownCommand(args.front());
}

}  // namespace

lib::Result<ipnserver::Client> env::client(std::string_view socket) const {
  return ipnserver::NewClient(socket);
}

std::string env::socketPath(const lib::flag::FlagSet& fs, const std::string& socket) const {
  if (fs.IsSet("socket")) return socket;
  if (rootFlags != nullptr && rootFlags->IsSet("socket")) return rootSocket;
  return socket;
}

void env::addSocketFlag(lib::flag::FlagSet& fs, std::string& socket) {
  fs.StringVar(socket, "socket", kDefaultSocket, "`path` of the quelmod local API socket");
}

std::shared_ptr<lib::flag::FlagSet> env::newFlagSet(std::string name) const {
  auto fs = std::make_shared<lib::flag::FlagSet>(std::move(name));
  fs->SetOutput(Stderr);
  return fs;
}

std::unique_ptr<lib::flag::Command> env::newRootCommand() {
  auto fs = newFlagSet("quelmo");
  addSocketFlag(*fs, rootSocket);
  rootFlags = fs.get();
  CommandPtr root = newCommand(
      {.name = "quelmo",
       .usage = "quelmo <command> [flags]",
       .shortHelp = "Control this machine's Quelmo node.",
       .longHelp = kRootLongHelp},
      fs, [](const lib::Context&, const std::vector<std::string>& args) { return runRoot(args); });

  CommandPtr set = newSettingsCommand(*this);
  set->name = "set";
  set->short_usage = "quelmo set [设置选项]";

  auto& subs = root->subcommands;
  subs.push_back(newUpCommand(*this));
  subs.push_back(newExitNodeCommand(*this));
  subs.push_back(newDownCommand(*this));
  subs.push_back(newStatusCommand(*this));
  subs.push_back(newPingCommand(*this));
  subs.push_back(newNetcheckCommand(*this));
  subs.push_back(newDiagnoseCommand(*this));
  subs.push_back(newLoginCommand(*this));
  subs.push_back(newResetPasswordCommand(*this));
  subs.push_back(newPlanCommand(*this));
  subs.push_back(newSettingsCommand(*this));
  subs.push_back(std::move(set));
  subs.push_back(newAdminCommand(*this));
  subs.push_back(newEmailCommand(*this));
  subs.push_back(newLogoutCommand(*this));
  subs.push_back(newInviteCommand(*this));
  subs.push_back(newProxyCommand(*this));
  subs.push_back(newFileCommand(*this));
  subs.push_back(newDesktopCommand(*this));
  subs.push_back(newCertCommand(*this));
  subs.push_back(newServeCommand(*this));
  subs.push_back(newServicesCommand(*this));
  subs.push_back(newVersionCommand(*this));
  subs.push_back(newUpdateCommand(*this));
  subs.push_back(newBugReportCommand(*this));
  return root;
}

int RunWithStdin(const lib::Context& ctx, const std::vector<std::string>& args, lib::Reader& in,
                 lib::Writer& out, lib::Writer& err) {
  env e(in, out, err);
  return RunWithEnv(ctx, e, args);
}

int RunWithEnv(const lib::Context& ctx, env& e, const std::vector<std::string>& args) {
  std::unique_ptr<lib::flag::Command> root = e.newRootCommand();
  return runCommandTree(ctx, *root, args, e.Stderr);
}

int runCommandTree(const lib::Context& ctx, lib::flag::Command& root,
                   const std::vector<std::string>& args, lib::Writer& errw) {
  lib::Result<lib::flag::Selection> selected = lib::flag::Parse(root, args);
  lib::Error err = selected.err;
  if (err && !err.Is(lib::flag::ErrHelp())) {
    err = lib::Errorf("error parsing commandline arguments: %w", err);
  } else if (!err) {
    err = lib::flag::Run(ctx, selected.value);
  }
  if (!err || err.Is(lib::flag::ErrHelp())) return 0;
  // A server URL typed with a password shows up in error texts; the password never
  // does. The message may quote the daemon or a server, so it is one escaped line.
  // It is the last word: a failed write of it has nowhere left to go.
  (void)errw.Write(lib::Textf("quelmo: %s\n", lib::RedactURLPasswords(err.message())));
  return 1;
}

lib::Error unknownCommand(std::string_view arg) {
  return lib::Errorf("unknown command %q; run `quelmo --help`", arg);
}

std::string hostname() {
  lib::Result<std::string> name = lib::sys::Hostname();
  if (name.err) return "unknown-host";
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = name.value.find_first_not_of(kSpace);
  if (b == std::string::npos) return "unknown-host";
  return name.value.substr(b, name.value.find_last_not_of(kSpace) - b + 1);
}

bool isTerminal(const lib::Reader& r) { return lib::sys::IsTerminal(r.Fd()); }

}  // namespace quelmo::cli
