// The stand-in daemon registering with the stand-in coordination server: a
// credential counts only when the server issued it, the node is pointed at
// that server and any key it pinned is the server's.
#pragma once

#include "testing/fake_control.h"
#include "testing/fake_daemon.h"

namespace quelmo::testing {

// Makes `daemon` register through `control`; `control` must outlive it.
void RegisterThrough(FakeDaemon& daemon, FakeControl& control);

}  // namespace quelmo::testing
