/*
 * These tests check that a command tree selects a node and runs it. The Tree fixture builds a
 * small tree whose handlers record the chosen node and its leftover arguments in ran. Every flag
 * set writes to one StringWriter, so each test can compare the exact output: nothing on a normal
 * run, the help once on a help request, and the message followed by the help on a parse error.
 * Nodes without a flag set are run with a replaced exit function so their status can be read.
 */
#include "lib/flag/command.h"

#include <gtest/gtest.h>

#include <optional>

namespace quelmo::lib::flag {
namespace {

using Args = std::vector<std::string>;

// A null flags argument leaves the node for Parse to give a set of its own.
std::unique_ptr<Command> Node(std::string name, std::shared_ptr<FlagSet> flags,
                              std::string short_help = "") {
  auto c = std::make_unique<Command>();
  c->name = std::move(name);
  c->short_help = std::move(short_help);
  c->flags = std::move(flags);
  return c;
}

// root (-v) > get (-json) > key; root > STASH (no flag set of its own).
struct Tree {
  StringWriter out;
  std::unique_ptr<Command> root;
  Command* get = nullptr;
  Command* key = nullptr;
  Command* stash = nullptr;
  std::string ran;  // "<node> <args...>" of the handler that ran
  bool verbose = false;
  bool json = false;

  // Each handler captures this, so a Tree must stay where it was built.
  Tree() {
    root = Node("tool", Set("tool"), "Does things.");
    root->flags->BoolVar(verbose, "v", false, "verbose");
    auto g = Node("get", Set("tool get"), "Gets.");
    g->flags->BoolVar(json, "json", false, "as JSON");
    auto i = Node("key", Set("tool get key"), "One key.");
    auto s = Node("STASH", nullptr, "Stashes.");
    // Raw pointers are taken before the unique_ptrs move into subcommands; moving a unique_ptr
    // leaves the object in place, so the pointers stay valid.
    get = g.get();
    key = i.get();
    stash = s.get();
    for (Command* c : {root.get(), get, key, stash}) {
      c->exec = [this, c](const Context&, const Args& args) {
        ran = c->name;
        for (const std::string& a : args) ran += " " + a;
        return Error();
      };
    }
    g->subcommands.push_back(std::move(i));
    root->subcommands.push_back(std::move(g));
    root->subcommands.push_back(std::move(s));
  }
  // Every explicit set writes to out. STASH gets its set from Parse, which copies the parent's
  // output, so all text lands in out.
  std::shared_ptr<FlagSet> Set(std::string name) {
    auto fs = std::make_shared<FlagSet>(std::move(name));
    fs->SetOutput(out);
    return fs;
  }
  // A parse error returns before any handler runs.
  Error ParseAndRun(const Args& args) {
    Result<Selection> sel = Parse(*root, args);
    if (sel.err) return sel.err;
    return Run(Context::Background(), sel.value);
  }
};

// For example, -v get -json key x -v: root takes -v, get takes -json, and key's set stops at x, so
// key runs with "x -v". In get x key, x is not a subcommand, so get runs with both. A leading "--"
// is consumed by root's set.
TEST(Command, Selection) {
  struct Case {
    Args args;
    std::string ran;
  } cases[] = {
      {{}, "tool"},
      {{"nosuch", "x"}, "tool nosuch x"},
      {{"get"}, "get"},
      {{"GeT", "a"}, "get a"},
      {{"-v", "get", "-json", "key", "x", "-v"}, "key x -v"},
      {{"get", "x", "key"}, "get x key"},
      {{"--", "get"}, "get"},
      {{"stash", "a"}, "STASH a"},
      // Unicode simple folding: long s and the Kelvin sign match s and k.
      {{"\xC5\xBFtash"}, "STASH"},
      {{"get",
        "\xE2\x84\xAA"
        "EY"},
       "key"},
  };
  for (const Case& c : cases) {
    Tree t;
    EXPECT_FALSE(t.ParseAndRun(c.args)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(t.ran, c.ran) << ::testing::PrintToString(c.args);
    // No case writes anything.
    EXPECT_EQ(t.out.str(), "");
  }
}

TEST(Command, HelpIsWrittenOnce) {
  struct Case {
    Args args;
    // A null member pointer stands for the root.
    Command* Tree::*node;
  } cases[] = {
      {{"--help"}, nullptr},
      {{"get", "-h"}, &Tree::get},
      {{"-v", "get", "key", "--help"}, &Tree::key},
  };
  for (const Case& c : cases) {
    Tree t;
    const Command& node = c.node == nullptr ? *t.root : *(t.*c.node);
    Error err = t.ParseAndRun(c.args);
    EXPECT_TRUE(err.Is(ErrHelp()));
    // Help ends in one line break and the usage writer adds another, hence the extra newline.
    EXPECT_EQ(t.out.str(), Help(node) + "\n");
    EXPECT_EQ(t.ran, "") << "no handler runs on a help request";
  }

  // A handler that asks for help gets its node's help written once.
  Tree t;
  // A handler returning plain ErrHelp makes Run write the help itself.
  t.get->exec = [](const Context&, const Args&) { return ErrHelp(); };
  EXPECT_TRUE(t.ParseAndRun({"get"}).Is(ErrHelp()));
  EXPECT_EQ(t.out.str(), Help(*t.get) + "\n");
  // ...and nothing more when the help was already written by a second flag pass.
  t.out.clear();
  // A second flag pass on -h writes the usage and returns ErrHelpWritten, so Run does not write it
  // again.
  t.get->exec = [&t](const Context&, const Args&) { return t.get->flags->Parse({"-h"}); };
  EXPECT_TRUE(t.ParseAndRun({"get"}).Is(ErrHelp()));
  EXPECT_EQ(t.out.str(), Help(*t.get) + "\n");
}

// The message is written first, then the node's help; the returned error carries the message
// without a line break.
TEST(Command, ParseErrorWritesMessageAndHelp) {
  Tree t;
  Error err = t.ParseAndRun({"get", "-nosuch"});
  EXPECT_EQ(err.message(), "flag provided but not defined: -nosuch");
  EXPECT_EQ(t.out.str(), "flag provided but not defined: -nosuch\n" + Help(*t.get) + "\n");
}

// A node without a flag set gets one that ends the process, writing to the
// parent's output.
TEST(Command, NodeWithoutFlagsExitsOnFlagProblems) {
  // STASH's set is made by Parse to end the process, so -h gives status 0 with only the help, and
  // -x gives status 2 with the message and then the help.
  struct Case {
    Args args;
    int status;
    std::string message;
  } cases[] = {
      {{"stash", "-h"}, 0, ""},
      {{"stash", "-x"}, 2, "flag provided but not defined: -x\n"},
  };
  for (const Case& c : cases) {
    Tree t;
    std::optional<int> status;
    // The replacement returns instead of ending the process, so Parse carries on. The old function
    // is put back right after.
    ExitFunc old = SetExitFunc([&status](int s) { status = s; });
    (void)Parse(*t.root, c.args);  // the exit status and the output are what count
    SetExitFunc(std::move(old));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(t.out.str(), c.message + Help(*t.stash) + "\n");
  }
}

// In the expected text, a flag with a non-empty default shows that default, and one with an empty
// default shows its back-quoted word or its type name. Booleans show =value. Columns are padded to
// the widest entry plus two spaces, and the trailing spaces of the long help are kept.
TEST(Command, HelpLayout) {
  struct {
    std::string socket, name, plain;
    int64_t count;
    uint64_t port;
    double ratio;
    Duration wait, every;
    bool json, on, z = false;
  } v;
  auto flags = std::make_shared<FlagSet>("tool");
  flags->StringVar(v.socket, "socket", "127.0.0.1:41112", "`path` of the socket");
  flags->StringVar(v.name, "name", "", "the `label` to use, not `this`");
  flags->StringVar(v.plain, "plain", "", "no word");
  flags->IntVar(v.count, "count", 3, "number of `attempts`");
  flags->UintVar(v.port, "port", 0, "a port");
  flags->FloatVar(v.ratio, "ratio", 0.5, "a ratio");
  flags->DurationVar(v.wait, "wait", std::chrono::seconds(90), "how long");
  flags->DurationVar(v.every, "every", Duration(0), "interval");
  flags->BoolVar(v.json, "json", false, "as JSON");
  flags->BoolVar(v.on, "on", true, "开启");
  // A flag defined through Var takes its default from the value's current text, here false. With
  // an empty usage, the -z line ends right after its name.
  flags->Var(std::make_unique<BoundValue<bool>>(v.z), "z", "");
  auto root = Node("tool", flags, "Does things.");
  root->short_usage = "tool <command> [flags]";
  root->long_help = "Long text.\n\nEXAMPLES\n  tool x  ";
  root->subcommands.push_back(Node("up", nullptr, "Brings it up."));
  root->subcommands.push_back(Node("reset-password", nullptr, "密码"));

  EXPECT_EQ(Help(*root),
            "DESCRIPTION\n"
            "  Does things.\n"
            "\n"
            "USAGE\n"
            "  tool <command> [flags]\n"
            "\n"
            "Long text.\n"
            "\n"
            "EXAMPLES\n"
            "  tool x  \n"
            "\n"
            "SUBCOMMANDS\n"
            "  up              Brings it up.\n"
            "  reset-password  密码\n"
            "\n"
            "FLAGS\n"
            "  -count 3                 number of attempts\n"
            "  -every 0s                interval\n"
            "  -json=false              as JSON\n"
            "  -name label              the label to use, not this\n"
            "  -on=true                 开启\n"
            "  -plain string            no word\n"
            "  -port 0                  a port\n"
            "  -ratio 0.5               a ratio\n"
            "  -socket 127.0.0.1:41112  path of the socket\n"
            "  -wait 1m30s              how long\n"
            "  -z=false\n");

  // Without short help, usage line, long help, subcommands or flags.
  auto bare = Node("bare", std::make_shared<FlagSet>("bare"));
  // Without short help there is no DESCRIPTION section, and without a usage line the bare name is
  // shown.
  EXPECT_EQ(Help(*bare), "USAGE\n  bare\n");
}

}  // namespace
}  // namespace quelmo::lib::flag
