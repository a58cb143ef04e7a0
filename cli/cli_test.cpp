/*
 * Runs the real command line end to end through RunQuelmo and compares exit status, stdout and
 * stderr exactly. Expected help text comes from HelpOf, which builds a fresh tree. ProbeTree
 * copies the root's wiring around a single command so the second flag pass, the order of --socket
 * values and IsSet can be checked alone. The VersionCommand fixture gives one fake daemon address
 * that answers and one with no listener. Cases where a flag set ends the process swap in a
 * recording exit function and put the old one back after each run.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

#include "buildinfo.h"
#include "cli/command.h"
#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/home.h"
#include "testing/temp_dir.h"
#include "version/version.h"

namespace quelmo::cli {
namespace {

using Args = std::vector<std::string>;

using testing::HomeIs;
using testing::Outcome;

// One full CLI run; the Outcome keeps the exit status and the two output streams apart, so every
// test can check both streams.
Outcome RunQuelmo(const Args& args) { return testing::RunCommand(args); }

// The whole root help, byte for byte. Help requests write it to stderr plus one line break.
// FlagErrors also checks that HelpOf({}) equals it, so adding, renaming or rewording a subcommand
// means editing this text.
constexpr char kRootHelp[] =
    "DESCRIPTION\n"
    "  Control this machine's Quelmo node.\n"
    "\n"
    "USAGE\n"
    "  quelmo <command> [flags]\n"
    "\n"
    "quelmo talks to the running quelmod daemon over a local socket; it needs\n"
    "no privileges and never touches this node's keys.\n"
    "\n"
    "Run \"quelmo <command> --help\" for the flags of one command.\n"
    "\n"
    "SUBCOMMANDS\n"
    "  up              Bring this node up and connect it to the ovrelnet.\n"
    "  exit-node       List, select or stop using an approved Internet exit.\n"
    "  down            Stop the tunnel, keeping this node registered.\n"
    "  status          Show what this node is doing and how it reaches each peer.\n"
    "  ping            Measure reachability to a peer and show the path taken.\n"
    "  netcheck        Probe this machine's connectivity and relay latency.\n"
    "  diagnose        Explain status, verify DNS and optionally test a peer or TCP service.\n"
    "  login           Log in to a Quelmo account and remember the session.\n"
    "  reset-password  Recover a password using a previously verified email.\n"
    "  plan            查看套餐额度、设备名额与升级方法。\n"
    "  settings        查看或修改网络设置（不会自动连接）。\n"
    "  set             查看或修改网络设置（不会自动连接）。\n"
    "  admin           打开中文管理控制台，管理设备、策略和更新。\n"
    "  email           管理绑定邮箱；更换须在 10 分钟内验证新旧邮箱。\n"
    "  logout          End the account session, forget the node key, and leave the ovrelnet.\n"
    "  invite          Create an invitation code for someone new.\n"
    "  proxy           Print the SOCKS5 address of the userspace proxy.\n"
    "  file            Send files and texts to your other devices, and collect what they sent.\n"
    "  desktop         Run a desktop file request.\n"
    "  cert            Get an HTTPS certificate for this machine's RidavIZE name.\n"
    "  serve           Publish a local web service over HTTPS inside your Quelmo network.\n"
    "  services        List the services in your network that your devices may open.\n"
    "  version         Print the CLI's version and, if it is running, the daemon's.\n"
    "  update          Upgrade the APT-installed Quelmo package on Linux.\n"
    "  bug-report      Collect status, netcheck and version into a pasteable report.\n"
    "\n"
    "FLAGS\n"
    "  -socket 127.0.0.1:41112  path of the quelmod local API socket\n";

TEST(RunWithStdin, RootHelp) {
  // No arguments and each spelling of the help flag give the same result: root help on stderr,
  // status 0, and nothing on stdout.
  for (const Args& args : {Args{}, Args{"--help"}, Args{"-h"}, Args{"-help"}}) {
    Outcome o = RunQuelmo(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string(kRootHelp) + "\n");
  }
}

// In the second case the root flag set takes --socket=x, so "a\tb" is the first word read as a
// command. The tab in the message comes out escaped as \t.
TEST(RunWithStdin, UnknownCommand) {
  struct Case {
    Args args;
    std::string err;
  } cases[] = {
      {{"frobnicate"}, "quelmo: unknown command \"frobnicate\"; run `quelmo --help`\n"},
      {{"--socket=x", "a\tb", "status"},
       "quelmo: unknown command \"a\\tb\"; run `quelmo --help`\n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunQuelmo(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
}

// The help of the node reached by `path` from a freshly built tree.
std::string HelpOf(const Args& path) {
  // Nothing runs here; the env exists only to build the tree. Input is empty and both writers
  // share one buffer.
  lib::StringReader in("");
  lib::StringWriter out;
  Env e(in, out, out);
  std::unique_ptr<lib::flag::Command> root = e.NewRootCommand();
  const lib::flag::Command* node = root.get();
  // Walks down by exact, case-sensitive name. If two subcommands had the same name, the last match
  // would win. An unknown step returns a marker string, so the comparison that follows fails with
  // a readable value.
  for (const std::string& name : path) {
    const lib::flag::Command* next = nullptr;
    for (const auto& sub : node->subcommands) {
      if (sub->name == name) next = sub.get();
    }
    if (next == nullptr) return "no node " + name;
    node = next;
  }
  // The help has no final line break; a run adds one when it writes help to stderr.
  return lib::flag::Help(*node);
}

// These cases show that command names match regardless of case ("Status", "STATUS"). A help flag
// before the command gives root help. Root flags before the command are taken by the root. A node
// with subcommands and no argument ("file") prints its own help. A flag of "file" can sit between
// it and "policy".
TEST(RunWithStdin, HelpOfTheNodeNamed) {
  struct Case {
    Args args;
    Args node;
  } cases[] = {
      {{"status", "--help"}, {"status"}},
      {{"Status", "-h"}, {"status"}},
      {{"--help", "status"}, {}},
      {{"--socket=x", "STATUS", "--json", "-help"}, {"status"}},
      {{"file", "cp", "--help"}, {"file", "cp"}},
      {{"file"}, {"file"}},
      {{"file", "--socket", "x", "policy", "-h"}, {"file", "policy"}},
      {{"set", "--help"}, {"set"}},
      {{"reset-password", "-h"}, {"reset-password"}},
  };
  for (const Case& c : cases) {
    Outcome o = RunQuelmo(c.args);
    EXPECT_EQ(o.status, 0) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, HelpOf(c.node) + "\n") << ::testing::PrintToString(c.args);
  }
}

// An unknown flag gives three parts, in order: the flag set's message, the help of the node whose
// flag set rejected it, and the final line with the "error parsing commandline arguments" prefix.
// An unknown flag before the command therefore shows root help.
TEST(RunWithStdin, FlagErrors) {
  const std::string message = "flag provided but not defined: -nosuch";
  struct Case {
    Args args;
    Args node;
  } cases[] = {
      {{"--nosuch", "status"}, {}},
      {{"status", "--nosuch"}, {"status"}},
  };
  for (const Case& c : cases) {
    Outcome o = RunQuelmo(c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, message + "\n" + HelpOf(c.node) + "\n" +
                         "quelmo: error parsing commandline arguments: " + message + "\n");
  }
  // Ties the hand-written constant to the help the tree really generates.
  EXPECT_EQ(HelpOf({}), kRootHelp);
}

// The task actions have no flag set: a flag problem ends the process.
TEST(RunWithStdin, TaskActionFlagsEndTheProcess) {
  // No FLAGS section here, because this action has no flag set of its own.
  const std::string pause_help =
      "DESCRIPTION\n"
      "  暂停\n"
      "\n"
      "USAGE\n"
      "  quelmo file pause <任务编号>\n";
  EXPECT_EQ(HelpOf({"file", "pause"}), pause_help);
  struct Case {
    Args args;
    int exit;
    std::string err_start;
  } cases[] = {
      {{"file", "pause", "--help"}, 0, pause_help + "\n"},
      {{"file", "remove", "-x", "id"},
       2,
       "flag provided but not defined: -x\n" + HelpOf({"file", "remove"}) + "\n"},
  };
  for (const Case& c : cases) {
    std::optional<int> exit;
    // SetExitFunc returns the previous function. The lambda records the status instead of ending
    // the test binary, and the old function is restored right after the run so later tests exit
    // normally.
    lib::flag::ExitFunc old = lib::flag::SetExitFunc([&exit](int s) { exit = s; });
    Outcome o = RunQuelmo(c.args);
    lib::flag::SetExitFunc(std::move(old));
    // A help request exits with 0; an undefined flag exits with 2.
    EXPECT_EQ(exit, c.exit);
    // Only the start of stderr is compared. Whatever the run writes after the recording exit
    // function returns is left unchecked.
    EXPECT_EQ(o.err.substr(0, c.err_start.size()), c.err_start);
  }
}

// A command that declares no argument rule reads its arguments itself or
// ignores them: an extra one changes nothing.
TEST(CommandRules, ExtraArgumentsAreIgnoredWhereNoRuleRefusesThem) {
  // Start reports failure as an error, so ASSERT_FALSE means the fake daemon is listening.
  testing::FakeDaemon daemon;
  ASSERT_FALSE(daemon.Start());
  testing::TempDir dir;
  const std::string socket = "--socket=" + daemon.address();
  const std::string statedir = "--statedir=" + dir.path();
  // Each case carries the flags its command needs to follow the same path on both runs: the fake
  // daemon's socket, and a temporary state or output directory.
  const Args cases[] = {
      {"reset-password"},
      {"plan", statedir},
      {"email", statedir},
      {"services", statedir},
      {"desktop"},
      {"cert", socket, "--cert-file=" + dir.Join("c.crt"), "--key-file=" + dir.Join("c.key")},
      {"update", "--install", socket},
      {"file", socket, "tasks", "--json"},
      {"file", socket, "policy", "--limit-kib", "1"},
      {"file", socket, "ls"},
      {"file", socket, "targets"},
  };
  // Each command runs twice, once as listed and once with "extra" appended. Status, stdout and
  // stderr must all be identical, so the extra word is never read as a target or an error.
  for (const Args& args : cases) {
    const Outcome plain = RunQuelmo(args);
    Args extra = args;
    extra.push_back("extra");
    const Outcome with_extra = RunQuelmo(extra);
    EXPECT_EQ(with_extra.status, plain.status) << args[0];
    EXPECT_EQ(with_extra.out, plain.out) << args[0];
    EXPECT_EQ(with_extra.err, plain.err) << args[0];
  }
}

TEST(CommandHelp, SectionsAndAlignedFlagRows) {
  HomeIs home("/h");
  struct Case {
    Args node;
    std::string help;  // the whole text, or from "FLAGS" on
  } cases[] = {
      {{"status"},
       "DESCRIPTION\n"
       "  Show what this node is doing and how it reaches each peer.\n"
       "\n"
       "USAGE\n"
       "  quelmo status [flags]\n"
       "\n"
       "The peer table's PATH column says how traffic is currently flowing:\n"
       "\"direct\" means the two nodes punched through their NATs, \"relay\" means the\n"
       "packets take the longer path through a DERP relay, and \"-\" means no path is\n"
       "established yet. RELAY names the relay region in use, and the byte counters are\n"
       "from the WireGuard session, so a peer that is connected but idle shows zero.\n"
       "\n"
       "EXAMPLES\n"
       "  quelmo status                 # everything\n"
       "  quelmo status --peers         # just the peer table\n"
       "  quelmo status --active        # just the peers in use right now\n"
       "  quelmo status --json | jq .Peer\n"
       "\n"
       "FLAGS\n"
       "  -active=false            print only peers with recent traffic\n"
       "  -filter string           find devices by name, DNS, IP or OS\n"
       "  -json=false              print the whole status as JSON instead of a table\n"
       "  -online=false            show only online peers while this node is connected\n"
       "  -peers=false             print only the peer table\n"
       "  -socket 127.0.0.1:41112  path of the quelmod local API socket\n"
       "  -timeout 5s              maximum wait for each local status request\n"
       "  -view=false              print the safe client presentation snapshot as JSON\n"
       "  -watch 0s                repeat status at this interval, e.g. 5s; Ctrl+C stops\n"},
      {{"file", "cp"},
       "DESCRIPTION\n"
       "  Send files to one of your devices.\n"
       "\n"
       "USAGE\n"
       "  quelmo file cp <file>... <device>:\n"
       "\n"
       "FLAGS\n"
       "  -name name  file name on the receiving device (one file only; default: the local "
       "name)\n"},
      {{"set"},
       "DESCRIPTION\n"
       "  查看或修改网络设置（不会自动连接）。\n"
       "\n"
       "USAGE\n"
       "  quelmo set [设置选项]\n"
       "\n"
       "FLAGS\n"
       "  -accept-dns=true            使用 Quelmo DNS\n"
       "  -accept-routes=false        接受已批准的子网路由\n"
       "  -allow-incoming=true        允许设备入站连接\n"
       "  -allow-remote-update=false  允许网络管理员请求更新本机\n"
       "  -auto-install=false         自动安装稳定版更新\n"
       "  -request string             仅包含公开设置的 JSON 文件\n"
       "  -socket 127.0.0.1:41112     path of the quelmod local API socket\n"},
      {{"settings"},
       "DESCRIPTION\n"
       "  查看或修改网络设置（不会自动连接）。\n"
       "\n"
       "USAGE\n"
       "  settings\n"
       "\n"
       "FLAGS\n"
       "  -accept-dns=true            使用 Quelmo DNS\n"
       "  -accept-routes=false        接受已批准的子网路由\n"
       "  -allow-incoming=true        允许设备入站连接\n"
       "  -allow-remote-update=false  允许网络管理员请求更新本机\n"
       "  -auto-install=false         自动安装稳定版更新\n"
       "  -request string             仅包含公开设置的 JSON 文件\n"
       "  -socket 127.0.0.1:41112     path of the quelmod local API socket\n"},
      {{"up"},
       "FLAGS\n"
       "  -accept-routes=false        accept subnet routes advertised by other nodes\n"
       "  -advertise-exit-node=false  offer this machine as an exit node for the ovrelnet\n"
       "  -advertise-routes string    comma-separated CIDRs to offer to the ovrelnet, e.g. "
       "10.0.0.0/8,192.168.1.0/24\n"
       "  -auth-key credential        credential to register with, if the coordination server "
       "requires one (never printed)\n"
       "  -control-key key            public key of the coordination server, as printed when it "
       "starts (controlkey:...)\n"
       "  -control-url url            url of the coordination server (default: " +
           std::string(buildinfo::kDefaultControlURL) +
           ")\n"
           "  -exit-node none             send traffic through this peer: a name, an address, a "
           "node ID, or none\n"
           "  -hostname name              name this node uses on the ovrelnet (default: the "
           "machine's hostname)\n"
           "  -invite code                invitation code, when --register is used on a server "
           "that only accepts invited accounts\n"
           "  -json=false                 print the resulting status as JSON instead of a table\n"
           "  -password password          password for --username (omit to be prompted without "
           "echoing; a password on the command line is visible to other users of this machine)\n"
           "  -port 0                     preferred port for the tunnel's UDP traffic\n"
           "  -register=false             create the account named by --username instead of "
           "logging in to it\n"
           "  -shields-up=false           reject all incoming traffic regardless of the ACLs\n"
           "  -socket 127.0.0.1:41112     path of the quelmod local API socket\n"
           "  -statedir /h/.quelmo        directory holding this node's state; used to locate the "
           "daemon's socket, the stored "
           "session and the node key\n"
           "  -timeout 30s                how long to wait for the node to reach Running\n"
           "  -trust-server-info=false    ask the coordination server for its control key and "
           "pin it; this is the only way the key is accepted from the server itself, so it is a "
           "flag and not a default\n"
           "  -tun auto                   data plane to request: auto, tun or userspace\n"
           "  -username quelmo login      account to log in as before joining; a shorthand for "
           "quelmo login followed by quelmo up\n"},
  };
  for (const Case& c : cases) {
    std::string help = HelpOf(c.node);
    // rfind with position 0 is a prefix test. When the expected text starts with FLAGS, the
    // generated help is cut from its FLAGS line, as in the up case.
    if (c.help.rfind("FLAGS", 0) == 0) help = help.substr(help.find("FLAGS\n"));
    EXPECT_EQ(help, c.help) << ::testing::PrintToString(c.node);
  }
}

// A tree like the real one around one command "probe" that runs the second
// flag pass and prints what it saw, including the daemon address it would use.
struct ProbeOptions {
  // Bound to --socket, so it is left empty when neither the command nor the root gives one.
  std::string socket;
  std::string statedir;
  bool json = false;
  std::string name;
};

// Prints the positional arguments as the handler received them, then the bound options. The socket
// is printed as it stands when the handler runs, which is what SocketPath cases read back.
lib::Error RunProbe(Env& e, const lib::Context&, const ProbeOptions& o, const Args& args) {
  e.Printf("pos=%s json=%t name=%s socket=%s\n", ::testing::PrintToString(args), o.json, o.name,
           o.socket);
  return {};
}

// A root with one command made the way every command is made: options bound
// to its flags, flags allowed after positional arguments.
struct ProbeTree {
  lib::StringReader in{""};
  lib::StringWriter out;
  lib::StringWriter err;
  Env e{in, out, err};
  std::unique_ptr<lib::flag::Command> root;

  // The root is wired the way the real root is. --socket is bound to root_socket, and root_flags
  // is recorded so a command can ask whether --socket came before it. A bare root returns the help
  // error.
  ProbeTree() {
    auto root_flags = e.NewFlagSet("quelmo");
    e.AddSocketFlag(*root_flags, e.root_socket);
    e.root_flags = root_flags.get();
    root = std::make_unique<lib::flag::Command>();
    root->name = "quelmo";
    root->flags = root_flags;
    root->exec = [](const lib::Context&, const Args&) { return lib::flag::ErrHelp(); };

    // The options live behind a shared pointer, because the flag set writes into its fields and
    // the command's handler reads them later. Both must see the same object for as long as the
    // tree exists.
    auto o = std::make_shared<ProbeOptions>();
    auto fs = e.NewFlagSet("quelmo probe");
    e.AddSocketFlag(*fs, o->socket);
    // The back-quoted word of a usage string becomes the value placeholder in the help row, as in
    // "-name name".
    fs->StringVar(o->statedir, "statedir", "/state", "`directory`");
    fs->BoolVar(o->json, "json", false, "as JSON");
    fs->StringVar(o->name, "name", "", "a `name`");
    // flags_after_args makes the command run a second flag pass over the arguments left after the
    // first positional one.
    root->subcommands.push_back(
        NewCommand(e, {.name = "probe", .flags_after_args = true}, fs, o, RunProbe));
  }
  // The error writer here also receives the final "quelmo: <error>" line.
  int Run(const Args& args) { return RunCommandTree(lib::Context::Background(), *root, args, err); }
};

// "--" after a positional argument ends flag parsing, so "--json" stays positional. A lone "-" is
// positional. In the last case, the first pass consumes the "--" that comes right after the
// command. That leaves "P --json" for the second pass, which still reads --json as a flag.
TEST(ReparseFlags, FlagsAfterPositionalArguments) {
  struct Case {
    Args args;
    std::string out;
  } cases[] = {
      {{"probe", "P", "--json"}, "pos={ \"P\" } json=true name= socket=127.0.0.1:41112\n"},
      {{"probe", "P", "--", "--json"},
       "pos={ \"P\", \"--json\" } json=false name= socket=127.0.0.1:41112\n"},
      {{"probe", "P", "--name", "value", "Q"},
       "pos={ \"P\", \"Q\" } json=false name=value socket=127.0.0.1:41112\n"},
      {{"probe", "P", "-"}, "pos={ \"P\", \"-\" } json=false name= socket=127.0.0.1:41112\n"},
      {{"probe", "--", "P", "--json"}, "pos={ \"P\" } json=true name= socket=127.0.0.1:41112\n"},
  };
  for (const Case& c : cases) {
    ProbeTree t;
    EXPECT_EQ(t.Run(c.args), 0) << t.err.str();
    EXPECT_EQ(t.out.str(), c.out) << ::testing::PrintToString(c.args);
  }
}

TEST(ReparseFlags, ErrorsAndHelp) {
  struct Case {
    Args args;
    std::string message;  // empty: a help request
  } cases[] = {
      {{"probe", "P", "--nosuch"}, "flag provided but not defined: -nosuch"},
      {{"probe", "P", "--name"}, "flag needs an argument: -name"},
      {{"probe", "P", "-json=false", "---name=x"}, "bad flag syntax: ---name=x"},
      {{"probe", "P", "-h"}, ""},
  };
  for (const Case& c : cases) {
    ProbeTree t;
    // Help of the probe node as built in this tree, with the line break a run adds.
    const std::string help = lib::flag::Help(*t.root->subcommands.front()) + "\n";
    if (c.message.empty()) {
      EXPECT_EQ(t.Run(c.args), 0);
      // The second pass's help request must not print the help a second time.
      EXPECT_EQ(t.err.str(), help) << "the help is written once";
    } else {
      // The second pass's errors come without the "error parsing" prefix.
      EXPECT_EQ(t.Run(c.args), 1);
      // Same three-part layout as FlagErrors, but the final line repeats the message with only the
      // "quelmo: " prefix.
      EXPECT_EQ(t.err.str(), c.message + "\n" + help + "quelmo: " + c.message + "\n");
    }
    EXPECT_EQ(t.out.str(), "");
  }
}

// The command's own --socket wins over the root's, and the root's wins over the default. A value
// given after a positional argument counts as the command's own. A flag given explicitly counts
// even when its value equals the default.
TEST(SocketPath, CommandBeforeRootBeforeDefault) {
  struct Case {
    Args args;
    std::string socket;
  } cases[] = {
      {{"probe"}, "127.0.0.1:41112"},
      {{"--socket=10.0.0.1:41112", "probe"}, "10.0.0.1:41112"},
      {{"-socket", "10.0.0.1:1", "probe", "--socket=10.0.0.2:2"}, "10.0.0.2:2"},
      {{"probe", "P", "--socket", "10.0.0.2:2"}, "10.0.0.2:2"},
      // Given explicitly, the default still beats the root's value.
      {{"--socket=10.0.0.1:1", "probe", "--socket=127.0.0.1:41112"}, "127.0.0.1:41112"},
      {{"probe", "--statedir=/elsewhere"}, "127.0.0.1:41112"},
  };
  for (const Case& c : cases) {
    ProbeTree t;
    ASSERT_EQ(t.Run(c.args), 0) << t.err.str();
    const std::string& out = t.out.str();
    // Seven is the length of "socket=", so this reads the address up to the end of the output.
    EXPECT_EQ(out.substr(out.find("socket=") + 7), c.socket + "\n")
        << ::testing::PrintToString(c.args);
  }
}

TEST(SetFlags, NamesOfGivenFlags) {
  ProbeTree t;
  // --json=false is given explicitly with the default value, and --name is given after the
  // positional argument, so it is only read by the second pass.
  ASSERT_EQ(t.Run({"probe", "--json=false", "P", "--name", "x"}), 0);
  const lib::flag::FlagSet& fs = *t.root->subcommands.front()->flags;
  // IsSet is true only for flags named on the command line, whichever pass read them. It stays
  // false for untouched flags and for names the set does not define.
  for (const char* given : {"json", "name"}) EXPECT_TRUE(fs.IsSet(given)) << given;
  for (const char* left : {"socket", "statedir", "nosuch"}) EXPECT_FALSE(fs.IsSet(left)) << left;
  // The root's --socket was never given, so the root flag set does not report it.
  EXPECT_FALSE(t.e.root_flags->IsSet("socket"));
}

class VersionCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.Start());
    // This daemon is destroyed when SetUp returns. Its address stays in closed_ with no listener
    // behind it.
    testing::FakeDaemon closed;
    ASSERT_FALSE(closed.Start());
    closed_ = closed.address();
  }
  testing::FakeDaemon daemon_;
  std::string closed_;  // nothing listens there
  // The CLI's own version line starts every expected output.
  const std::string cli_ = version::Long();
};

// The version name matches regardless of case. The command's --socket beats the root's in both
// directions. Status is always 0 and stderr always empty, even with no daemon. A blank socket
// prints "-" in place of an address. In JSON, an unreachable daemon only drops the Daemon field,
// while an empty socket adds DaemonError with the client's message.
TEST_F(VersionCommand, DaemonRunningOrNot) {
  const std::string up = daemon_.address();
  struct Case {
    Args args;
    std::string out;
  } cases[] = {
      {{"version", "--socket", up}, cli_ + "\n1.80.2-stand-in (quelmod)\n"},
      {{"--socket=" + up, "Version"}, cli_ + "\n1.80.2-stand-in (quelmod)\n"},
      {{"version", "--socket=" + closed_}, cli_ + "\nquelmod: not running (" + closed_ + ")\n"},
      {{"--socket=" + closed_, "version"}, cli_ + "\nquelmod: not running (" + closed_ + ")\n"},
      {{"--socket=" + up, "version", "--socket=" + closed_},
       cli_ + "\nquelmod: not running (" + closed_ + ")\n"},
      {{"--socket=" + closed_, "version", "--socket=" + up},
       cli_ + "\n1.80.2-stand-in (quelmod)\n"},
      {{"version", "--socket= "}, cli_ + "\nquelmod: not running (-)\n"},
      {{"version", "--json", "--socket=" + closed_}, "{\n  \"CLI\": \"" + cli_ + "\"\n}\n"},
      {{"version", "--json", "--socket=" + up},
       "{\n  \"CLI\": \"" + cli_ + "\",\n  \"Daemon\": \"1.80.2-stand-in\"\n}\n"},
      {{"version", "--json", "--socket="},
       "{\n  \"CLI\": \"" + cli_ + "\",\n  \"DaemonError\": \"ipnserver: no socket path\"\n}\n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunQuelmo(c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(VersionCommand, DaemonErrorIsReportedNotFatal) {
  // The fault makes the daemon's version endpoint fail. The client's own error text is fetched
  // first so the JSON expectation does not hard-code it.
  daemon_.SetFault("/localapi/version", testing::Fault::AckError(500, "boom"));
  lib::Result<ipnserver::Client> c = ipnserver::NewClient(daemon_.address());
  ASSERT_FALSE(c.err);
  const std::string failure = c.value.Version(lib::Context::Background()).err.message();
  ASSERT_NE(failure, "");

  Outcome o = RunQuelmo({"version", "--json", "--socket", daemon_.address()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "{\n  \"CLI\": \"" + cli_ + "\",\n  \"DaemonError\": \"" + failure + "\"\n}\n");
  // Without --json, a daemon that answers with an error prints the same line as one that is not
  // running.
  o = RunQuelmo({"version", "--socket", daemon_.address()});
  EXPECT_EQ(o.out, cli_ + "\nquelmod: not running (" + daemon_.address() + ")\n");
}

// The version command refuses positional arguments: status 1, with the refusal naming the first
// extra argument.
TEST_F(VersionCommand, TakesNoArguments) {
  Outcome o = RunQuelmo({"version", "extra"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "quelmo: version takes no arguments, got \"extra\"\n");
}

// A string reader has no console behind it. The read end of a pipe is an open descriptor of the
// process but still not a console. Read is never meant to be called, so it reports end of input at
// once.
TEST(IsTerminal, OnlyConsoles) {
  lib::StringReader text("x");
  EXPECT_FALSE(IsTerminal(text));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  struct PipeEnd : lib::Reader {
    int fd;
    lib::ReadResult Read(char*, size_t) override { return {0, true, {}}; }
    int Fd() const override { return fd; }
  } end;
  end.fd = fds[0];
  EXPECT_FALSE(IsTerminal(end));
  // Both pipe ends are closed only after the checks, because PipeEnd holds the raw descriptor.
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace quelmo::cli
