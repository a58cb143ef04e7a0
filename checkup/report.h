// The outcome of a health checkup: ordered findings, each with a level, and
// one verdict in plain Chinese for the person reading it.
#pragma once

#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace quelmo::checkup {

// Ordered by severity; written as its name in JSON.
enum class Level : int { kOK = 0, kInfo = 1, kWarn = 2, kBad = 3 };

// "ok", "info", "warn" or "bad".
const char* String(Level l);

struct Check {
  std::string ID;
  std::string Name;
  checkup::Level Level = Level::kOK;
  std::string Detail;
  std::string Advice;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("id", s.ID);
    v("name", s.Name);
    v("level", s.Level);
    v("detail", s.Detail);
    v("advice", s.Advice, lib::json::kOmitEmpty);
  }
};

struct Report {
  // The highest level among Checks.
  checkup::Level Level = Level::kOK;
  std::string Verdict;
  // The advice of the check the verdict names.
  std::string Next;
  std::vector<Check> Checks;
  // When the run started.
  lib::Time At;

  // Appends c and raises Level to its level.
  void add(Check c);

  // Fills Verdict and Next from the checks.
  void summarize(bool running);

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("level", s.Level);
    v("verdict", s.Verdict);
    v("next", s.Next, lib::json::kOmitEmpty);
    v("checks", s.Checks);
    v("at", s.At);
  }
};

}  // namespace quelmo::checkup

namespace quelmo::lib::json {

template <>
struct Codec<checkup::Level> {
  static void Encode(Writer& w, checkup::Level l) { w.String(checkup::String(l)); }
};

}  // namespace quelmo::lib::json
