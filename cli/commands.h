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

CommandPtr NewUpCommand(Env& e);
CommandPtr NewDownCommand(Env& e);
CommandPtr NewExitNodeCommand(Env& e);
CommandPtr NewProxyCommand(Env& e);
CommandPtr NewStatusCommand(Env& e);
CommandPtr NewPingCommand(Env& e);
CommandPtr NewNetcheckCommand(Env& e);
CommandPtr NewDiagnoseCommand(Env& e);
CommandPtr NewLoginCommand(Env& e);
CommandPtr NewLogoutCommand(Env& e);
CommandPtr NewPlanCommand(Env& e);
CommandPtr NewSettingsCommand(Env& e);
CommandPtr NewAdminCommand(Env& e);
CommandPtr NewEmailCommand(Env& e);
CommandPtr NewInviteCommand(Env& e);
CommandPtr NewFileCommand(Env& e);
CommandPtr NewDesktopCommand(Env& e);
CommandPtr NewCertCommand(Env& e);
CommandPtr NewServeCommand(Env& e);
CommandPtr NewServicesCommand(Env& e);
CommandPtr NewVersionCommand(Env& e);
CommandPtr NewUpdateCommand(Env& e);
CommandPtr NewBugReportCommand(Env& e);

struct FileGroup;

// The task subcommands of `file`, in their help order.
std::vector<CommandPtr> NewTransferCommands(Env& e, const std::shared_ptr<const FileGroup>& group);

CommandPtr NewResetPasswordCommand(Env& e);

}  // namespace quelmo::cli
