#include "cli/commands.h"

namespace quelmo::cli {

namespace {

struct resetPasswordOptions {};

lib::Error runResetPassword(env& e, const lib::Context& ctx, const resetPasswordOptions& o,
                            const std::vector<std::string>& args) {
  return notAvailable("reset-password");
}

}  // namespace

CommandPtr newResetPasswordCommand(env& e) {
  return newCommand(e,
                    {.name = "reset-password",
                     .shortHelp = "Recover a password using a previously verified email."},
                    e.newFlagSet("quelmo reset-password"), std::make_shared<resetPasswordOptions>(),
                    runResetPassword);
}

}  // namespace quelmo::cli
