#include "ipn/ipnserver/client.h"

namespace quelmo::ipnserver {

lib::Result<std::vector<filedrop::Target>> Client::FileTargets(const lib::Context& ctx) const {
  std::vector<filedrop::Target> targets;
  lib::Error e = Do(ctx, "GET", "/localapi/file/targets", nullptr, &targets);
  return {std::move(targets), e};
}

lib::Result<std::vector<filedrop::Entry>> Client::Inbox(const lib::Context& ctx) const {
  std::vector<filedrop::Entry> entries;
  lib::Error e = Do(ctx, "GET", "/localapi/file/inbox", nullptr, &entries);
  return {std::move(entries), e};
}

}  // namespace quelmo::ipnserver
