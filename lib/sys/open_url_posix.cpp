/*
 * Hands the URL to xdg-open through RunProgram, which waits for it to exit.
 */
#include "lib/sys/exec.h"
#include "lib/sys/open_url.h"

namespace quelmo::lib::sys {

Error OpenURL(const Context& ctx, const std::string& url) {
  return RunProgram(ctx, "xdg-open", {"xdg-open", url});
}

}  // namespace quelmo::lib::sys
