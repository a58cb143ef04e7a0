/*
 * Turns what the user typed for the exit node into preference changes: an off word clears the
 * exit, a literal address selects it by IP, and anything else is looked up among the status's
 * peers with PeerMatches.
 */
#include "cli/exit_choice.h"

#include <string>

#include "cli/display.h"
#include "lib/format.h"
#include "lib/netip.h"
#include "lib/strings.h"
#include "lib/unicase.h"

namespace quelmo::cli {

lib::Error ApplyExitNode(const lib::Context& ctx, const ipnserver::Client& client,
                         ipn::Prefs& prefs, std::string_view text) {
  const std::string_view choice = lib::TrimSpace(text);
  const std::string word = lib::ToLower(choice);
  // Trimmed and lowercased first, so " none ", "OFF" and an empty argument all clear the exit and
  // turn RouteAll off.
  if (word.empty() || word == "none" || word == "off") {
    prefs.ExitNodeID.clear();
    prefs.ExitNodeIP = lib::netip::Addr();
    prefs.RouteAll = false;
    return {};
  }
  if (auto [addr, err] = lib::netip::ParseAddr(choice); !err) {
    prefs.ExitNodeID.clear();
    prefs.ExitNodeIP = addr.Unmap();
    prefs.RouteAll = true;
    return {};
  }
  auto [st, err] = client.Status(ctx);
  if (err) return err;
  // The first match in SortPeers order wins; a matching peer that is no exit option is an error,
  // not skipped.
  for (const ipn::PeerStatus* peer : ipn::SortPeers(&st)) {
    if (!PeerMatches(*peer, choice)) continue;
    if (!peer->ExitNodeOption) {
      return lib::Errorf(
          "peer %q does not offer to be an exit node: it advertises no default route, or an "
          "administrator has not approved it",
          choice);
    }
    prefs.ExitNodeID = peer->ID;
    prefs.ExitNodeIP = peer->OvrelIPs.empty() ? lib::netip::Addr() : peer->OvrelIPs.front();
    prefs.RouteAll = true;
    return {};
  }
  return lib::Errorf(
      "no peer named %q in this ovrelnet; run `quelmo status` to list the peers, or pass an "
      "address",
      choice);
}

bool PeerMatches(const ipn::PeerStatus& peer, std::string_view text) {
  // One trailing dot is dropped from the text and from DNSName, so "GATEWAY." matches but
  // "gateway.." does not.
  if (text.ends_with('.')) text.remove_suffix(1);
  std::string_view dns = peer.DNSName;
  if (dns.ends_with('.')) dns.remove_suffix(1);
  if (lib::EqualFold(text, peer.HostName) || lib::EqualFold(text, dns) ||
      (!peer.ID.empty() && lib::EqualFold(text, peer.ID)) || lib::EqualFold(text, PeerName(peer))) {
    return true;
  }
  for (const lib::netip::Addr& addr : peer.OvrelIPs) {
    if (text == addr.String()) return true;
  }
  return false;
}

}  // namespace quelmo::cli
