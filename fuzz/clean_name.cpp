// Received file names: whatever another device calls a file, the name it is
// saved under is one safe element of a path.
#include "filedrop/clean_name.h"

#include "fuzz/harness.h"
#include "lib/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelmo;
  auto [name, err] = filedrop::CleanName(fuzz::Text(data, size));
  if (err) {
    fuzz::Check(err.message() == "文件名无效", "an unexpected refusal", err.message());
    return 0;
  }
  fuzz::Check(!name.empty() && name != "." && name != "..", "an empty or relative name", name);
  fuzz::Check(name.front() != '.', "a hidden name", name);
  fuzz::Check(name.find_first_of("/\\<>:\"|?*") == std::string::npos,
              "a separator or a character Windows forbids", name);
  fuzz::Check(name.size() <= 200, "a name over 200 bytes", name);
  fuzz::Check(lib::ValidUTF8(name), "a name that is not UTF-8", name);
  fuzz::Check(!filedrop::HasControlChar(name), "a name with a control character", name);
  return 0;
}
