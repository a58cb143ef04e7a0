/*
 * Blocks SIGINT and SIGTERM in the constructing thread so threads started later inherit the mask,
 * and Wait then takes one of them synchronously with sigwait.
 */
#include "testing/stop_signals.h"

#include <pthread.h>

namespace quelmo::testing {

StopSignals::StopSignals() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void StopSignals::Wait() {
  int sig = 0;
  sigwait(&signals_, &sig);
}

}  // namespace quelmo::testing
