// The daemon's ping answer (POST /localapi/ping).
#include "fuzz/harness.h"
#include "types/ovrelcfg/ping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quelmo::fuzz::DaemonRecord<quelmo::ovrelcfg::PingResult>(quelmo::fuzz::Text(data, size), "ping");
  return 0;
}
