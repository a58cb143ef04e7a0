// The daemon's network report (GET /localapi/netcheck).
#include "fuzz/harness.h"
#include "net/netcheck/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quelmo::fuzz::DaemonRecord<quelmo::netcheck::Report>(quelmo::fuzz::Text(data, size), "netcheck");
  return 0;
}
