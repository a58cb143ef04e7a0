// The desktop app's file request file.
#include "clientfiles/request.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelmo;
  clientfiles::Request req;
  // Unmarshal returns an error that is true when set, so input that does not decode ends the run
  // unchecked.
  if (lib::json::Unmarshal(fuzz::Text(data, size), req)) return 0;
  fuzz::CheckRoundTrip(req, "desktop request");
  return 0;
}
