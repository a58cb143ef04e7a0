#include "cli/commands.h"

namespace quelmo::cli {

lib::flag::Handler resetPasswordHandler(env&) { return notAvailable("reset-password"); }

}  // namespace quelmo::cli
