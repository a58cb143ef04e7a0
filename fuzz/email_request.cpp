// The desktop app's e-mail request file, with the sign-in data it may carry.
#include "cli/email.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelmo;
  cli::EmailRequest req;
  if (lib::json::Unmarshal(fuzz::Text(data, size), req)) return 0;
  fuzz::CheckRoundTrip(req, "e-mail request");
  cli::EmailLogin login;
  if (!lib::json::Unmarshal(req.Data.text, login)) fuzz::CheckRoundTrip(login, "e-mail sign-in");
  return 0;
}
