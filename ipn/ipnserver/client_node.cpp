#include "ipn/ipnserver/client.h"

namespace quelmo::ipnserver {

lib::Error Client::Up(const lib::Context& ctx, const UpRequest& request) const {
  return Ack(ctx, "/localapi/up", request);
}

lib::Error Client::Down(const lib::Context& ctx) const {
  return Ack(ctx, "/localapi/down", nullptr);
}

lib::Error Client::Logout(const lib::Context& ctx) const {
  return Ack(ctx, "/localapi/logout", nullptr);
}

lib::Error Client::SetPrefs(const lib::Context& ctx, const ipn::Prefs& prefs) const {
  return Ack(ctx, "/localapi/set-prefs", prefs);
}

lib::Error Client::PatchSettings(const lib::Context& ctx,
                                 const clientsettings::Patch& patch) const {
  return Ack(ctx, "/localapi/settings", patch);
}

lib::Error Client::Update(const lib::Context& ctx) const {
  return Ack(ctx, "/localapi/update", nullptr);
}

}  // namespace quelmo::ipnserver
