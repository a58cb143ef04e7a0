// The daemon's info and version answers, its acknowledgements, and the error
// text made of a refusal's body, which reaches the terminal.
#include "fuzz/harness.h"
#include "ipn/ipnserver/client.h"
#include "types/ipn/ack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelmo;
  const std::string_view text = fuzz::Text(data, size);
  fuzz::DaemonRecord<ipnserver::Info>(text, "info");
  fuzz::DaemonRecord<ipnserver::VersionInfo>(text, "version");
  fuzz::DaemonRecord<ipn::Ack>(text, "ack");
  const std::string message = ipnserver::errorFromBody(text, "500 Internal Server Error");
  fuzz::Check(!message.empty(), "a refusal explains nothing");
  fuzz::CheckTerminalSafe(message, "refusal text");
  return 0;
}
