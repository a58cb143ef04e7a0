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

lib::Result<std::vector<std::string>> env::reparseFlags(lib::flag::FlagSet& fs,
                                                        const std::vector<std::string>& args) {
  std::vector<std::string> flags;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (arg == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    flags.push_back(arg);
    size_t start = arg.find_first_not_of('-');
    std::string_view name =
        start == std::string::npos ? std::string_view() : std::string_view(arg).substr(start);
    if (name.find('=') != std::string_view::npos) continue;
    const lib::flag::Flag* f = fs.Lookup(name);
    if (f != nullptr && !f->value->IsBoolFlag() && i + 1 < args.size()) flags.push_back(args[++i]);
  }
  if (!flags.empty()) {
    if (lib::Error err = fs.Parse(flags)) return {{}, err};
  }
  return {std::move(positional), {}};
}

std::set<std::string> env::setFlags(const lib::flag::FlagSet& fs) {
  std::set<std::string> names;
  fs.Visit([&names](const lib::flag::Flag& f) { names.insert(f.name); });
  return names;
}

std::string env::socketPath(const lib::flag::FlagSet& fs, const std::string& socket,
                            std::string_view /*statedir*/) const {
  if (setFlags(fs).count("socket") != 0) return socket;
  if (rootFlags != nullptr && setFlags(*rootFlags).count("socket") != 0) return *rootSocket;
  return socket;
}

std::string& env::addSocketFlag(lib::flag::FlagSet& fs) {
  return fs.String("socket", kDefaultSocket, "`path` of the quelmod local API socket");
}

std::shared_ptr<lib::flag::FlagSet> env::newFlagSet(std::string name) const {
  auto fs = std::make_shared<lib::flag::FlagSet>(std::move(name));
  fs->SetOutput(Stderr);
  return fs;
}

std::unique_ptr<lib::flag::Command> env::newRootCommand() {
  auto fs = newFlagSet("quelmo");
  rootSocket = &addSocketFlag(*fs);
  rootFlags = fs.get();
  CommandPtr root = newCommand(
      "quelmo", "quelmo <command> [flags]", "Control this machine's Quelmo node.", kRootLongHelp,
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
  subs.push_back(newCommand("reset-password", "",
                            "Recover a password using a previously verified email.", "",
                            newFlagSet("quelmo reset-password"), resetPasswordHandler(*this)));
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

CommandPtr newCommand(std::string name, std::string short_usage, std::string short_help,
                      std::string long_help, std::shared_ptr<lib::flag::FlagSet> flags,
                      lib::flag::Handler exec) {
  auto c = std::make_unique<lib::flag::Command>();
  c->name = std::move(name);
  c->short_usage = std::move(short_usage);
  c->short_help = std::move(short_help);
  c->long_help = std::move(long_help);
  c->flags = std::move(flags);
  c->exec = std::move(exec);
  return c;
}

int RunWithStdin(const lib::Context& ctx, const std::vector<std::string>& args, lib::Reader& in,
                 lib::Writer& out, lib::Writer& err) {
  env e(in, out, err);
  std::unique_ptr<lib::flag::Command> root = e.newRootCommand();
  return runCommandTree(ctx, *root, args, err);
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
  // A server URL typed with a password shows up in error texts; the password never does.
  (void)errw.Write(lib::Sprintf("quelmo: %s\n", lib::RedactURLPasswords(err.message())));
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

lib::flag::Handler notAvailable(std::string name) {
  return [name = std::move(name)](const lib::Context&, const std::vector<std::string>&) {
    return lib::Errorf("%s is not available in this build yet", name);
  };
}

}  // namespace quelmo::cli
