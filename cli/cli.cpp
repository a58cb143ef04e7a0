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

lib::Error RunRoot(const std::vector<std::string>& args) {
  if (args.empty()) return lib::flag::ErrHelp();
  return UnknownCommand(args.front());
}

}  // namespace

lib::Result<ipnserver::Client> Env::DaemonClient(std::string_view socket) const {
  return ipnserver::NewClient(socket);
}

std::string Env::SocketPath(const lib::flag::FlagSet& fs, const std::string& socket) const {
  if (fs.IsSet("socket")) return socket;
  if (root_flags != nullptr && root_flags->IsSet("socket")) return root_socket;
  return socket;
}

void Env::AddSocketFlag(lib::flag::FlagSet& fs, std::string& socket) {
  fs.StringVar(socket, "socket", kDefaultSocket, "`path` of the quelmod local API socket");
}

std::shared_ptr<lib::flag::FlagSet> Env::NewFlagSet(std::string name) const {
  auto fs = std::make_shared<lib::flag::FlagSet>(std::move(name));
  fs->SetOutput(Stderr);
  return fs;
}

std::unique_ptr<lib::flag::Command> Env::NewRootCommand() {
  auto fs = NewFlagSet("quelmo");
  AddSocketFlag(*fs, root_socket);
  root_flags = fs.get();
  CommandPtr root = NewCommand(
      {.name = "quelmo",
       .usage = "quelmo <command> [flags]",
       .short_help = "Control this machine's Quelmo node.",
       .long_help = kRootLongHelp},
      fs, [](const lib::Context&, const std::vector<std::string>& args) { return RunRoot(args); });

  CommandPtr set = NewSettingsCommand(*this);
  set->name = "set";
  set->short_usage = "quelmo set [设置选项]";

  auto& subs = root->subcommands;
  subs.push_back(NewUpCommand(*this));
  subs.push_back(NewExitNodeCommand(*this));
  subs.push_back(NewDownCommand(*this));
  subs.push_back(NewStatusCommand(*this));
  subs.push_back(NewPingCommand(*this));
  subs.push_back(NewNetcheckCommand(*this));
  subs.push_back(NewDiagnoseCommand(*this));
  subs.push_back(NewLoginCommand(*this));
  subs.push_back(NewResetPasswordCommand(*this));
  subs.push_back(NewPlanCommand(*this));
  subs.push_back(NewSettingsCommand(*this));
  subs.push_back(std::move(set));
  subs.push_back(NewAdminCommand(*this));
  subs.push_back(NewEmailCommand(*this));
  subs.push_back(NewLogoutCommand(*this));
  subs.push_back(NewInviteCommand(*this));
  subs.push_back(NewProxyCommand(*this));
  subs.push_back(NewFileCommand(*this));
  subs.push_back(NewDesktopCommand(*this));
  subs.push_back(NewCertCommand(*this));
  subs.push_back(NewServeCommand(*this));
  subs.push_back(NewServicesCommand(*this));
  subs.push_back(NewVersionCommand(*this));
  subs.push_back(NewUpdateCommand(*this));
  subs.push_back(NewBugReportCommand(*this));
  return root;
}

int RunWithStdin(const lib::Context& ctx, const std::vector<std::string>& args, lib::Reader& in,
                 lib::Writer& out, lib::Writer& err) {
  Env e(in, out, err);
  return RunWithEnv(ctx, e, args);
}

int RunWithEnv(const lib::Context& ctx, Env& e, const std::vector<std::string>& args) {
  std::unique_ptr<lib::flag::Command> root = e.NewRootCommand();
  return RunCommandTree(ctx, *root, args, e.Stderr);
}

int RunCommandTree(const lib::Context& ctx, lib::flag::Command& root,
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

lib::Error UnknownCommand(std::string_view arg) {
  return lib::Errorf("unknown command %q; run `quelmo --help`", arg);
}

std::string Hostname() {
  lib::Result<std::string> name = lib::sys::Hostname();
  if (name.err) return "unknown-host";
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = name.value.find_first_not_of(kSpace);
  if (b == std::string::npos) return "unknown-host";
  return name.value.substr(b, name.value.find_last_not_of(kSpace) - b + 1);
}

bool IsTerminal(const lib::Reader& r) { return lib::sys::IsTerminal(r.Fd()); }

}  // namespace quelmo::cli
