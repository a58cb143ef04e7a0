// Durations as flags and records give them ("1m30s", "500ms"), and every
// duration as the messages print it.
#include "lib/duration.h"

#include <cstring>

#include "fuzz/harness.h"

namespace {

using namespace quelmo;

// A printed duration reads back as itself.
void Printed(lib::Duration d) {
  const std::string text = lib::FormatDuration(d);
  auto [again, err] = lib::ParseDuration(text);
  fuzz::Check(!err, "a printed duration does not read", text + "\n" + err.message());
  fuzz::Check(again == d, "a printed duration reads as another", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [d, err] = lib::ParseDuration(fuzz::Text(data, size));
  if (!err) Printed(d);
  // The first eight bytes as a count of nanoseconds: every duration prints.
  if (size >= sizeof(int64_t)) {
    int64_t n = 0;
    std::memcpy(&n, data, sizeof n);
    Printed(lib::Duration(n));
  }
  return 0;
}
