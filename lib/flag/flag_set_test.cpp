/*
 * FlagSet is tested on a Fixture that defines one flag of each kind, writes to a StringWriter and
 * has the usage "USAGE". The tests cover the accepted forms, error messages followed by the usage,
 * help requests, set flags that accumulate over several parses, exit statuses, and linear time on
 * long argument lists.
 */
#include "lib/flag/flag_set.h"

#include <gtest/gtest.h>

#include <optional>

#include "lib/format.h"

namespace quelmo::lib::flag {
namespace {

using Args = std::vector<std::string>;

// A set with one flag of each kind whose usage is the word "USAGE".
struct Fixture {
  StringWriter out;
  // Built with the default handling, so Parse returns errors and never exits.
  FlagSet fs{"test"};
  std::string s;
  // The initial values differ from the defaults, which shows that binding overwrote them.
  bool b = true;
  int64_t n = -1;
  uint64_t u = 1;
  double f = 1;
  Duration d;

  Fixture() {
    // Binding sets each member to its default.
    fs.StringVar(s, "s", "def", "a string");
    fs.BoolVar(b, "b", false, "a bool");
    fs.IntVar(n, "n", 0, "an int");
    fs.UintVar(u, "u", 0, "a uint");
    fs.FloatVar(f, "f", 0, "a float");
    fs.DurationVar(d, "d", std::chrono::seconds(1), "a duration");
    fs.SetOutput(out);
    fs.SetUsage([this] { (void)out.Write("USAGE\n"); });  // into a string: cannot fail
  }
  // Every member is printed in one line so that a case compares all values at once.
  std::string Values() const { return Sprintf("s=%s b=%t n=%d u=%d f=%v d=%v", s, b, n, u, f, d); }
};

constexpr char kDefaults[] = "s=def b=false n=0 u=0 f=0 d=1s";

// For example, -b -- -- consumes the first "--" and leaves the second, and a lone "-" stops
// parsing and stays among the arguments.
TEST(FlagSet, Parse) {
  struct Case {
    Args args;
    std::string values;
    Args rest;
  } cases[] = {
      {{}, kDefaults, {}},
      {{"-s", "x"}, "s=x b=false n=0 u=0 f=0 d=1s", {}},
      {{"--s=x"}, "s=x b=false n=0 u=0 f=0 d=1s", {}},
      {{"-s=a=b"}, "s=a=b b=false n=0 u=0 f=0 d=1s", {}},
      {{"-s", ""}, "s= b=false n=0 u=0 f=0 d=1s", {}},
      {{"-b"}, "s=def b=true n=0 u=0 f=0 d=1s", {}},
      {{"--b", "-b=false"}, kDefaults, {}},
      // A boolean takes a value only after "=".
      {{"-b", "false"}, "s=def b=true n=0 u=0 f=0 d=1s", {"false"}},
      {{"-n", "5", "--n", "7"}, "s=def b=false n=7 u=0 f=0 d=1s", {}},
      {{"-n", "-3"}, "s=def b=false n=-3 u=0 f=0 d=1s", {}},
      {{"-u", "0x10", "-f", "2.5", "-d", "1m30s"}, "s=def b=false n=0 u=16 f=2.5 d=1m30s", {}},
      {{"--", "-s", "x"}, kDefaults, {"-s", "x"}},
      {{"-b", "--", "--"}, "s=def b=true n=0 u=0 f=0 d=1s", {"--"}},
      {{"-", "-s", "x"}, kDefaults, {"-", "-s", "x"}},
      {{"pos", "-s", "x"}, kDefaults, {"pos", "-s", "x"}},
  };
  for (const Case& c : cases) {
    Fixture fx;
    EXPECT_FALSE(fx.fs.Parse(c.args)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(fx.Values(), c.values) << ::testing::PrintToString(c.args);
    EXPECT_EQ(fx.fs.Args(), c.rest) << ::testing::PrintToString(c.args);
    EXPECT_EQ(fx.out.str(), "");
  }
}

// Each message is written with a line break and followed by the usage. 9223372036854775808 is one
// past the largest int64_t, and a negative number is refused for the unsigned flag.
TEST(FlagSet, Errors) {
  struct Case {
    Args args;
    std::string message;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--no-such=1"}, "flag provided but not defined: -no-such"},
      {{"-s"}, "flag needs an argument: -s"},
      {{"-n", "abc"}, "invalid value \"abc\" for flag -n: parse error"},
      {{"-n", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -n: value out of range"},
      {{"-u", "-1"}, "invalid value \"-1\" for flag -u: parse error"},
      {{"-f", "1e400"}, "invalid value \"1e400\" for flag -f: value out of range"},
      {{"-d", "5"}, "invalid value \"5\" for flag -d: parse error"},
      {{"-b=maybe"}, "invalid boolean value \"maybe\" for -b: parse error"},
      {{"---s"}, "bad flag syntax: ---s"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
  };
  for (const Case& c : cases) {
    Fixture fx;
    Error err = fx.fs.Parse(c.args);
    EXPECT_EQ(err.message(), c.message);
    EXPECT_FALSE(err.Is(ErrHelp()));
    EXPECT_EQ(fx.out.str(), c.message + "\nUSAGE\n");
  }
}

// A boolean flag whose value refuses even "true".
class StrictBool : public Value {
 public:
  // Its text is false, so the flag's default is false.
  std::string String() const override { return "false"; }
  Error Set(std::string_view) override { return Error::New("refused"); }
  bool IsBoolFlag() const override { return true; }
  std::string_view TypeName() const override { return ""; }
};

// A bare boolean is set with "true"; since this value refuses it, the message names the flag
// without a dash.
TEST(FlagSet, BareBooleanThatCannotBeSet) {
  Fixture fx;
  fx.fs.Var(std::make_unique<StrictBool>(), "strict", "refuses");
  EXPECT_EQ(fx.fs.Parse({"-strict"}).message(), "invalid boolean flag strict: refused");
}

// In -s x -h, the flags before the help are still parsed, and the output is the usage alone.
TEST(FlagSet, HelpRequest) {
  for (Args args :
       {Args{"-h"}, Args{"-help"}, Args{"--h"}, Args{"--help"}, Args{"-s", "x", "-h"}}) {
    Fixture fx;
    Error err = fx.fs.Parse(args);
    EXPECT_TRUE(err.Is(ErrHelp())) << args.front();
    EXPECT_TRUE(err.Is(ErrHelpWritten()));
    EXPECT_EQ(fx.out.str(), "USAGE\n") << "help writes the usage alone";
  }
  // A set that defines -h gets it as an ordinary flag.
  Fixture fx;
  bool h = false;
  // Defining h turns off the help request for this set.
  fx.fs.BoolVar(h, "h", false, "");
  EXPECT_FALSE(fx.fs.Parse({"-h"}));
  EXPECT_TRUE(h);
}

// s is given its own default and still counts as set, and b counts after a separate Parse call;
// Visit lists both in name order.
TEST(FlagSet, SetFlagsAccumulateOverParses) {
  Fixture fx;
  ASSERT_FALSE(fx.fs.Parse({"-s", "def", "x"}));
  ASSERT_FALSE(fx.fs.Parse({"-b=false"}));
  std::vector<std::string> set;
  fx.fs.Visit([&set](const Flag& f) { set.push_back(f.name); });
  EXPECT_EQ(set, (std::vector<std::string>{"b", "s"})) << "given flags count whatever their value";
  std::vector<std::string> all;
  fx.fs.VisitAll([&all](const Flag& f) { all.push_back(f.name); });
  EXPECT_EQ(all, (std::vector<std::string>{"b", "d", "f", "n", "s", "u"}));
}

TEST(FlagSet, ExitOnError) {
  struct Case {
    Args args;
    // nullopt means the exit function was never called.
    std::optional<int> status;
  } cases[] = {
      {{"--help"}, 0},
      {{"-x"}, 2},
      {{"pos"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<int> status;
    ExitFunc old = SetExitFunc([&status](int s) { status = s; });
    StringWriter out;
    FlagSet fs("exiting", ErrorHandling::kExitOnError);
    fs.SetOutput(out);
    (void)fs.Parse(c.args);  // the exit status is what counts
    SetExitFunc(std::move(old));
    EXPECT_EQ(status, c.status) << c.args.front();
  }
  // The default handling never ends the process.
  std::optional<int> status;
  // The exit function is replaced even though this set never calls it, so a call would show up in
  // status.
  ExitFunc old = SetExitFunc([&status](int s) { status = s; });
  Fixture fx;
  EXPECT_TRUE(fx.fs.Parse({"-x"}));
  SetExitFunc(std::move(old));
  EXPECT_FALSE(status.has_value());
}

// Each flag used to be erased from the front of the argument list, so a long
// line cost time quadratic in its length: this one ran for minutes (past the
// test's time limit) and now takes milliseconds.
TEST(FlagSet, LongLinesParseInLinearTime) {
  Fixture fx;
  // Each --b is consumed, and parsing stops at rest.
  Args args(300000, "--b");
  args.push_back("rest");
  ASSERT_FALSE(fx.fs.Parse(args));
  EXPECT_TRUE(fx.b);
  EXPECT_EQ(fx.fs.Args(), Args{"rest"});

  // Each -n=1 carries its value after "=", so Reparse takes no extra arguments and sends all of
  // them to Parse in one call.
  Args again(300000, "-n=1");
  again.insert(again.begin(), "pos");
  auto [positional, err] = fx.fs.Reparse(again);
  ASSERT_FALSE(err);
  EXPECT_EQ(positional, Args{"pos"});
  EXPECT_EQ(fx.n, 1);
}

}  // namespace
}  // namespace quelmo::lib::flag
