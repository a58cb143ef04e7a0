// The daemon's status answer (GET /localapi/status), the largest record it sends.
#include "fuzz/harness.h"
#include "types/ipn/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quelmo::fuzz::DaemonRecord<quelmo::ipn::Status>(quelmo::fuzz::Text(data, size), "status");
  return 0;
}
