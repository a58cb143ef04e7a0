/*
 * Provides level names for JSON and the Report helpers. add keeps Level at the highest check level
 * as checks arrive, and summarize then picks its verdict from that level.
 */
#include "checkup/report.h"

#include <utility>

namespace quelmo::checkup {

const char* String(Level l) {
  switch (l) {
    case Level::kOK:
      return "ok";
    case Level::kInfo:
      return "info";
    case Level::kWarn:
      return "warn";
    case Level::kBad:
      return "bad";
  }
  return "ok";
}

void Report::add(Check c) {
  if (c.Level > Level) Level = c.Level;
  Checks.push_back(std::move(c));
}

void Report::summarize(bool running) {
  // The first check whose level equals the report's level is named. kInfo never reaches the
  // verdict, so it reads as normal.
  if (Level >= Level::kWarn) {
    for (const Check& c : Checks) {
      if (c.Level != Level) continue;
      Verdict = std::string(Level == Level::kBad ? "有问题" : "需要注意") + "：" + c.Name + "——" +
                c.Detail;
      Next = c.Advice;
      return;
    }
  }
  if (!running) {
    Verdict = "未连接：网络环境正常，连接后即可使用。";
    return;
  }
  for (const Check& c : Checks) {
    if (c.ID == "paths") {
      Verdict = "一切正常：" + c.Detail;
      return;
    }
  }
  Verdict = "一切正常。";
}

}  // namespace quelmo::checkup
