// The daemon's inbox (GET /localapi/file/inbox) and the devices to send to
// (GET /localapi/file/targets).
#include <vector>

#include "filedrop/entry.h"
#include "filedrop/target.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = quelmo::fuzz::Text(data, size);
  quelmo::fuzz::DaemonRecord<std::vector<quelmo::filedrop::Entry>>(text, "inbox");
  quelmo::fuzz::DaemonRecord<std::vector<quelmo::filedrop::Target>>(text, "targets");
  return 0;
}
