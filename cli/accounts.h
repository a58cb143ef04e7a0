// `invite`: an invitation code minted with the stored session, printed with
// the command the invited person runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "control/accounts/records.h"
#include "lib/context.h"
#include "lib/duration.h"
#include "lib/error.h"
#include "lib/json/duration_codec.h"

namespace quelmo::cli {

struct InviteOptions {
  std::string note;
  int64_t uses = 0;
  bool unlimited = false;
  lib::Duration expires{};
  std::string state_dir;
  bool json = false;
  const lib::flag::FlagSet* flags = nullptr;
};

// What `invite --json` prints: the invitation's members, then the server the
// code belongs to and the validity asked for.
struct InviteResult {
  accounts::Invite Invite;
  std::string ControlURL;
  lib::Duration ExpiresIn{};

  template <class S, class V>
  static void Fields(S& s, V& v) {
    accounts::Invite::Fields(s.Invite, v);
    v("controlUrl", s.ControlURL);
    v("expiresIn", s.ExpiresIn, lib::json::kOmitEmpty);
  }
};

lib::Error RunInvite(Env& e, const lib::Context& ctx, const InviteOptions& o,
                     const std::vector<std::string>& args);

void PrintInviteResult(Env& e, const accounts::Invite& invite, std::string_view url,
                       int64_t max_uses, bool unlimited);

// How often the code can be used, as the invitation text says it.
std::string UsesLabel(int64_t max_uses, bool unlimited);

}  // namespace quelmo::cli
