// Following queued transfers: shared by the task commands and by `file cp`
// and `file text`, which watch the task they queued.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "filetransfer/task.h"
#include "ipn/ipnserver/client.h"
#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::cli {

// "计算中" while unknown (negative), else the compact duration ("1m30s").
std::string TransferETA(int64_t seconds);

// The task's progress as WaitTransfer prints it.
std::string TaskProgressLine(const filetransfer::Task& t);

// Polls the queue once a second and prints the task's progress whenever it
// changes, until it is done (its message is printed last) or failed or
// cancelled (its message becomes the error). Ending the process only stops
// the watching; the daemon goes on.
lib::Error WaitTransfer(Env& e, const lib::Context& ctx, const ipnserver::Client& client,
                        std::string_view id);

}  // namespace quelmo::cli
