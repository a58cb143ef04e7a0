// How the daemon applies a settings patch to its preferences.
#pragma once

#include <nlohmann/json.hpp>

namespace quelmo::testing {

// Sets the preference behind each switch of `patch`; unknown keys and
// non-boolean values are ignored. A node without preferences (null) starts
// from a new node's.
void ApplySettingsPatch(nlohmann::json& prefs, const nlohmann::json& patch);

}  // namespace quelmo::testing
