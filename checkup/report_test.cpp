/*
 * Tests summarize's choice of verdict and next step, and the JSON shape of a report. The helper
 * builds each check's name and detail from its ID, so the expected text shows which check was
 * picked.
 */
#include "checkup/report.h"

#include <gtest/gtest.h>

#include "lib/json/codec.h"

namespace quelmo::checkup {
namespace {

Check check(const char* id, Level l, const char* advice = "") {
  return Check{.ID = id,
               .Name = std::string("名") + id,
               .Level = l,
               .Detail = std::string("详") + id,
               .Advice = advice};
}

// The cases show that the first check at the top level wins even after lower warnings. They also
// show that kInfo still reads as normal and that a stopped node gets the fixed text even when a
// check has advice.
TEST(Summarize, VerdictAndNext) {
  struct Case {
    const char* name;
    std::vector<Check> checks;
    bool running;
    std::string verdict;
    std::string next;
  };
  const Case cases[] = {
      {"first bad wins over an earlier warn",
       {check("state", Level::kOK), check("control", Level::kWarn, "w"),
        check("dns", Level::kBad, "b1"), check("udp", Level::kBad, "b2")},
       true,
       "有问题：名dns——详dns",
       "b1"},
      {"warn without advice",
       {check("state", Level::kWarn)},
       false,
       "需要注意：名state——详state",
       ""},
      {"info reads as normal and names paths",
       {check("state", Level::kOK), check("paths", Level::kInfo, "slow")},
       true,
       "一切正常：详paths",
       ""},
      {"running without paths", {check("state", Level::kOK)}, true, "一切正常。", ""},
      {"not running",
       {check("state", Level::kInfo, "点击")},
       false,
       "未连接：网络环境正常，连接后即可使用。",
       ""},
  };
  for (const Case& c : cases) {
    Report r;
    for (const Check& ch : c.checks) r.add(ch);
    r.summarize(c.running);
    EXPECT_EQ(r.Verdict, c.verdict) << c.name;
    EXPECT_EQ(r.Next, c.next) << c.name;
  }
}

// At is set to Unix zero so the timestamp is fixed. Levels are written as names, and the state
// check's empty advice leaves out its "advice" key.
TEST(Report, JSONWritesLevelsAsNamesAndOmitsEmptyAdvice) {
  Report r;
  r.add(check("state", Level::kOK));
  r.add(check("paths", Level::kWarn, "a"));
  r.summarize(true);
  r.At = lib::Time::FromUnix(0);
  EXPECT_EQ(r.Level, Level::kWarn);
  EXPECT_EQ(lib::json::Marshal(r, {.escape_html = false, .indent = ""}),
            R"({"level":"warn","verdict":"需要注意：名paths——详paths","next":"a","checks":[)"
            R"({"id":"state","name":"名state","level":"ok","detail":"详state"},)"
            R"({"id":"paths","name":"名paths","level":"warn","detail":"详paths","advice":"a"}],)"
            R"("at":"1970-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace quelmo::checkup
