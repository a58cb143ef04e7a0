/*
 * Read-only calls of the daemon client. Each call builds an empty answer and hands the method, the
 * local API path and any body to Do. It then returns the decoded answer with Do's error beside it,
 * whether or not the call failed. Prefs is StoredPrefs with a missing answer turned into default
 * preferences.
 */
#include "ipn/ipnserver/client.h"
#include "types/ipn/ip_literal.h"

namespace quelmo::ipnserver {

lib::Result<ipn::Status> Client::Status(const lib::Context& ctx) const {
  ipn::Status st;
  lib::Error e = Do(ctx, "GET", "/localapi/status", nullptr, &st);
  return {std::move(st), e};
}

lib::Result<ipn::Prefs> Client::Prefs(const lib::Context& ctx) const {
  auto [p, e] = StoredPrefs(ctx);
  // A daemon that holds no preferences answers null, which leaves p empty; callers of Prefs then
  // get default-constructed Prefs and no error.
  return {p ? std::move(*p) : ipn::Prefs{}, e};
}

lib::Result<std::optional<ipn::Prefs>> Client::StoredPrefs(const lib::Context& ctx) const {
  std::optional<ipn::Prefs> p;
  lib::Error e = Do(ctx, "GET", "/localapi/prefs", nullptr, &p);
  return {std::move(p), e};
}

lib::Result<ovrelcfg::PingResult> Client::Ping(const lib::Context& ctx,
                                               std::string_view target) const {
  ovrelcfg::PingRequest req;
  req.Type = "disco";
  // Literal addresses go in the IP field and anything else goes in URL, so exactly one of the two
  // carries the target, unchanged.
  if (ipn::isIPLiteral(target)) {
    req.IP = std::string(target);
  } else {
    req.URL = std::string(target);
  }
  ovrelcfg::PingResult res;
  // Unlike the other reads, ping sends a JSON body, so it is a POST.
  lib::Error e = Do(ctx, "POST", "/localapi/ping", req, &res);
  return {std::move(res), e};
}

lib::Result<netcheck::Report> Client::Netcheck(const lib::Context& ctx) const {
  netcheck::Report r;
  lib::Error e = Do(ctx, "GET", "/localapi/netcheck", nullptr, &r);
  return {std::move(r), e};
}

}  // namespace quelmo::ipnserver
