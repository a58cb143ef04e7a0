#include "cli/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/flag/flag_set.h"

namespace quelmo::cli {
namespace {

using Args = std::vector<std::string>;

TEST(ArgRule, CountsAndWhatOtherCountsGet) {
  const std::string kPass = "(passes)";
  const std::string kHelp = "(help)";
  struct Case {
    argRule rule;
    Args args;
    std::string want;  // the refusal's text, kPass or kHelp
  } cases[] = {
      {argRule(), {}, kPass},
      {argRule(), {"a", "b", "c"}, kPass},
      {argRule::none(), {}, kPass},
      {argRule::none(), {"a b", "c"}, R"(up takes no arguments, got "a b")"},
      {argRule::count(0, 0, "no thanks"), {"a"}, "no thanks"},
      {argRule::count(0, 1, "one at most"), {"a"}, kPass},
      {argRule::count(0, 1, "one at most"), {"a", "b"}, "one at most"},
      {argRule::count(1, 1, "just one"), {}, "just one"},
      {argRule::count(2, argRule::kNoLimit, "two or more"), {"a"}, "two or more"},
      {argRule::count(2, argRule::kNoLimit, "two or more"), {"a", "b", "c"}, kPass},
      {argRule::exactlyOrHelp(1), {"id"}, kPass},
      {argRule::exactlyOrHelp(1), {}, kHelp},
      {argRule::exactlyOrHelp(1), {"a", "b"}, kHelp},
  };
  for (const Case& c : cases) {
    const lib::Error err = c.rule.check("up", c.args);
    const std::string got = !err ? kPass : err.Is(lib::flag::ErrHelp()) ? kHelp : err.message();
    EXPECT_EQ(got, c.want) << c.args.size() << " arguments";
  }
}

}  // namespace
}  // namespace quelmo::cli
