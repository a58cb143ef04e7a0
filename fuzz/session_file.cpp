// The session file as a later command reads it back: what was stored in it
// is stored the same way again.
#include "fuzz/harness.h"
#include "ipn/state/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelmo;
  state::Session session;
  if (lib::json::Unmarshal(fuzz::Text(data, size), session)) return 0;
  // As StoreSession writes it.
  fuzz::CheckRoundTrip(session, "session file", {.escape_html = true, .indent = "  "});
  return 0;
}
