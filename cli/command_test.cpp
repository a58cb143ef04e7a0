/*
 * Checks ArgRule::Check against a table of rules and argument lists, reducing each result to one
 * string so that passing, a help request and a refusal message can be compared with EXPECT_EQ.
 */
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
    ArgRule rule;
    Args args;
    std::string want;  // the refusal's text, kPass or kHelp
  } cases[] = {
      {ArgRule(), {}, kPass},
      {ArgRule(), {"a", "b", "c"}, kPass},
      {ArgRule::None(), {}, kPass},
      {ArgRule::None(), {"a b", "c"}, R"(up takes no arguments, got "a b")"},
      {ArgRule::Count(0, 0, "no thanks"), {"a"}, "no thanks"},
      {ArgRule::Count(0, 1, "one at most"), {"a"}, kPass},
      {ArgRule::Count(0, 1, "one at most"), {"a", "b"}, "one at most"},
      {ArgRule::Count(1, 1, "just one"), {}, "just one"},
      {ArgRule::Count(2, ArgRule::kNoLimit, "two or more"), {"a"}, "two or more"},
      {ArgRule::Count(2, ArgRule::kNoLimit, "two or more"), {"a", "b", "c"}, kPass},
      {ArgRule::ExactlyOrHelp(1), {"id"}, kPass},
      {ArgRule::ExactlyOrHelp(1), {}, kHelp},
      {ArgRule::ExactlyOrHelp(1), {"a", "b"}, kHelp},
  };
  for (const Case& c : cases) {
    const lib::Error err = c.rule.Check("up", c.args);
    // No error counts as a pass, an error that Is ErrHelp counts as help, and any other error is
    // compared by its message. For example, None with {"a b", "c"} quotes only the first argument,
    // and ExactlyOrHelp(1) with two arguments gives help rather than a message.
    const std::string got = !err ? kPass : err.Is(lib::flag::ErrHelp()) ? kHelp : err.message();
    EXPECT_EQ(got, c.want) << c.args.size() << " arguments";
  }
}

}  // namespace
}  // namespace quelmo::cli
