#include "testing/plans.h"

#include <string>

namespace quelmo::testing {

namespace {

constexpr char kUpgradeURL[] = "https://control.example.com/admin#plan";

Json Plan(const std::string& id, int64_t users, int64_t user_limit, int64_t devices,
          int64_t device_limit, int64_t groups, int64_t group_limit, bool legacy,
          const std::string& upgrade) {
  return {{"plan", id},
          {"usage",
           {{"users", users},
            {"devices", devices},
            {"policyGroups", groups},
            {"userLimit", user_limit},
            {"deviceLimit", device_limit},
            {"policyGroupLimit", group_limit},
            {"legacy", legacy},
            {"upgradeURL", upgrade}}}};
}

}  // namespace

std::optional<Json> PlanOf(std::string_view kind) {
  if (kind == "personal") return Plan("personal", 1, 1, 3, 5, 0, 1, false, kUpgradeURL);
  if (kind == "standard") return Plan("standard", 2, 10, 3, 0, 1, 5, false, kUpgradeURL);
  if (kind == "premium") return Plan("premium", 40, 0, 120, 0, 12, 0, false, "");
  if (kind == "legacy") return Plan("standard", 7, 10, 9, 20, 2, 5, true, kUpgradeURL);
  if (kind == "unknown") return Plan("enterprise-trial", 3, 50, 4, 100, 1, 0, false, kUpgradeURL);
  return std::nullopt;
}

}  // namespace quelmo::testing
