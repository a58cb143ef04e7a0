#include "cli/password_prompt.h"

#include "cli/cli.h"
#include "lib/format.h"
#include "lib/strings.h"
#include "lib/sys/password.h"

namespace quelmo::cli {

lib::Result<std::string> PromptPassword(const lib::Reader& input, lib::Writer& output,
                                        std::string_view prompt) {
  if (!IsTerminal(input)) {
    return {{},
            lib::Errorf("no terminal to prompt on: pass --password to supply the %s "
                        "non-interactively (it will then be visible in this process's "
                        "arguments)",
                        prompt)};
  }
  // The prompt is for the eye: without it the password still reads.
  auto [text, err] =
      lib::sys::ReadPassword(input.Fd(), [&] { (void)output.Write(lib::Textf("%s: ", prompt)); });
  // The typed line break was not echoed either; like the prompt, it is for the eye.
  (void)output.Write("\n");
  if (err) return {{}, lib::Errorf("reading the %s: %w", prompt, err)};
  if (lib::TrimSpace(text).empty()) return {{}, lib::Error::New("empty password")};
  return {std::move(text), {}};
}

}  // namespace quelmo::cli
