// The desktop app's settings request file: what the strict reader accepts,
// written as a request again, is accepted as the same change.
#include "clientsettings/decode.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelmo;
  auto [patch, err] = clientsettings::Decode(fuzz::Text(data, size));
  if (size > clientsettings::kMaxRequestSize) {
    fuzz::Check(err.Is(clientsettings::ErrTooLarge()), "an oversized request was not refused");
  }
  if (err) return 0;
  const std::string text = lib::json::Marshal(patch);
  auto [again, again_err] = clientsettings::Decode(text);
  fuzz::Check(!again_err, "a written request is refused", text + "\n" + again_err.message());
  fuzz::Check(lib::json::Marshal(again) == text, "a written request reads as another change", text);
  return 0;
}
