// Instants as the daemon, the coordination server and the session file write
// them (RFC 3339), read by both parsers and by the JSON member codec.
#include "fuzz/harness.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace {

using namespace quelmo;

// A time written with its fraction reads back as the same instant in the same offset.
void Written(const lib::Time& t, std::string_view what) {
  const std::string text = t.FormatRFC3339Nano();
  auto [again, err] = lib::ParseRFC3339(text);
  fuzz::Check(!err, std::string(what) + ": a written time does not read",
              text + "\n" + err.message());
  fuzz::Check(again == t, std::string(what) + ": a written time reads as another", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  auto [t, err] = lib::ParseRFC3339(text);
  if (!err) Written(t, "lenient");
  auto [strict, strict_err] = lib::ParseRFC3339Strict(text);
  if (!strict_err) {
    fuzz::Check(!err && strict == t, "the strict parser accepts what the lenient one does not",
                std::string(text));
  }
  // As a member of a record: JSON text in, JSON text out.
  lib::Time member;
  if (!lib::json::Unmarshal(text, member)) fuzz::CheckRoundTrip(member, "time member");
  return 0;
}
