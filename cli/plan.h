// `plan`: the network's plan, usage and limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::cli {

struct PlanOptions {
  std::string state_dir;
  bool json = false;
};

// The plan answer as the text output reads it; limits of 0 mean unlimited.
struct PlanUsage {
  int64_t Users = 0;
  int64_t Devices = 0;
  int64_t PolicyGroups = 0;
  int64_t UserLimit = 0;
  int64_t DeviceLimit = 0;
  int64_t PolicyGroupLimit = 0;
  bool Legacy = false;  // a historical shared network
  std::string UpgradeURL;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Users", s.Users);
    v("Devices", s.Devices);
    v("PolicyGroups", s.PolicyGroups);
    v("UserLimit", s.UserLimit);
    v("DeviceLimit", s.DeviceLimit);
    v("PolicyGroupLimit", s.PolicyGroupLimit);
    v("Legacy", s.Legacy);
    v("UpgradeURL", s.UpgradeURL);
  }
};

struct PlanSummary {
  std::string Plan;
  PlanUsage Usage;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Plan", s.Plan);
    v("Usage", s.Usage);
  }
};

// The name a plan identifier is shown with; empty for one this client does
// not know.
std::string_view PlanName(std::string_view id);

lib::Error RunPlan(Env& e, const lib::Context& ctx, const PlanOptions& o,
                   const std::vector<std::string>& args);

}  // namespace quelmo::cli
