// The daemon's preferences answer (GET /localapi/prefs).
#include "fuzz/harness.h"
#include "types/ipn/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quelmo::fuzz::DaemonRecord<quelmo::ipn::Prefs>(quelmo::fuzz::Text(data, size), "prefs");
  return 0;
}
