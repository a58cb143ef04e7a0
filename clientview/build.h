// The snapshot of a node status, a pure function of the status.
#pragma once

#include "clientview/snapshot.h"
#include "types/ipn/status.h"

namespace quelmo::clientview {

// The snapshot of a status; a null status is a daemon that has not answered.
Snapshot Build(const ipn::Status* st);

// One device row; `connected` is whether this node is Running.
Peer MakePeer(const ipn::PeerStatus& p, bool connected);

}  // namespace quelmo::clientview
