// The device search of `status --filter` and of the snapshot view: one rule,
// so both select the same peers.
#pragma once

#include <string>
#include <string_view>

#include "clientview/snapshot.h"

namespace quelmo::clientview {

class PeerFilter {
 public:
  // The query is taken without its surrounding blanks and ignoring case.
  PeerFilter(std::string_view query, bool onlineOnly);

  // Whether the row is online (when only those are wanted) and its name, DNS
  // name, address or OS contains the query.
  bool Keep(const Peer& row) const;

 private:
  std::string query_;
  bool onlineOnly_;
};

}  // namespace quelmo::clientview
