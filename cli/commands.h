// The constructors of the top-level commands, one family per file, and the
// pieces the root constructor assembles from them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command.h"

namespace quelmo::cli {

// A self-hosted coordination server, as the examples in help texts name one.
inline constexpr char kExampleControlURL[] = "https://control.example.com";

CommandPtr newUpCommand(env& e);
CommandPtr newDownCommand(env& e);
CommandPtr newExitNodeCommand(env& e);
CommandPtr newProxyCommand(env& e);
CommandPtr newStatusCommand(env& e);
CommandPtr newPingCommand(env& e);
CommandPtr newNetcheckCommand(env& e);
CommandPtr newDiagnoseCommand(env& e);
CommandPtr newLoginCommand(env& e);
CommandPtr newLogoutCommand(env& e);
CommandPtr newPlanCommand(env& e);
CommandPtr newSettingsCommand(env& e);
CommandPtr newAdminCommand(env& e);
CommandPtr newEmailCommand(env& e);
CommandPtr newInviteCommand(env& e);
CommandPtr newFileCommand(env& e);
CommandPtr newDesktopCommand(env& e);
CommandPtr newCertCommand(env& e);
CommandPtr newServeCommand(env& e);
CommandPtr newServicesCommand(env& e);
CommandPtr newVersionCommand(env& e);
CommandPtr newUpdateCommand(env& e);
CommandPtr newBugReportCommand(env& e);

struct fileGroup;

// The task subcommands of `file`, in their help order.
std::vector<CommandPtr> newTransferCommands(env& e, const std::shared_ptr<const fileGroup>& group);

CommandPtr newResetPasswordCommand(env& e);

}  // namespace quelmo::cli
