// A stand-in program serves until Ctrl+C or kill, then stops its servers.
#pragma once

#include <csignal>

namespace quelmo::testing {

// Blocks SIGINT and SIGTERM for the calling thread and every thread it starts
// afterwards, so only Wait sees them: make it before any server starts.
class StopSignals {
 public:
  StopSignals();
  // Returns once one of them has arrived.
  void Wait();

 private:
  sigset_t signals_;
};

}  // namespace quelmo::testing
