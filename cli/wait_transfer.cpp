/*
 * Formats a transfer task's progress as one line, and follows a task by polling the daemon's
 * transfer list until the task reaches a final phase.
 */
#include "cli/wait_transfer.h"

#include <chrono>
#include <optional>

#include "cli/display.h"
#include "lib/duration.h"
#include "lib/format.h"

namespace quelmo::cli {

std::string TransferETA(int64_t seconds) {
  if (seconds < 0) return "计算中";
  return lib::FormatDuration(std::chrono::seconds(seconds));
}

std::string TaskProgressLine(const filetransfer::Task& t) {
  return lib::Textf("%s · %d%% · %s/%s · %s/s · %s · 剩余 %s", t.Label, t.Percent,
                    HumanBytes(t.Bytes), HumanBytes(t.Size),
                    HumanBytes(static_cast<int64_t>(t.SpeedBPS)), t.Route.Label,
                    TransferETA(t.ETASeconds));
}

lib::Error WaitTransfer(Env& e, const lib::Context& ctx, const ipnserver::Client& client,
                        std::string_view id) {
  e.Printf("任务 %s（Ctrl+C 仅停止查看，传输继续；quelmo file tasks 查看）\n", id);
  // Empty at first, so the first progress line seen is always printed.
  std::optional<std::string> last;
  for (;;) {
    lib::Result<ipnserver::TransferSnapshot> snap = client.Transfers(ctx);
    if (snap.err) return snap.err;
    for (const filetransfer::Task& t :
         snap.value.Tasks.value_or(std::vector<filetransfer::Task>{})) {
      if (t.ID != id) continue;
      std::string line = TaskProgressLine(t);
      if (line != last) {
        e.Printf("%s\n", line);
        last = std::move(line);
      }
      if (t.Phase == "done") {
        e.Printf("%s\n", t.Message);
        return {};
      }
      if (t.Phase == "failed" || t.Phase == "cancelled") return lib::Error::New(t.Message);
      // Only the first task with the id is looked at.
      break;
    }
    // If the wait between polls returns an error, the watch ends with that error.
    if (lib::Error err = ctx.Sleep(std::chrono::seconds(1))) return err;
  }
}

}  // namespace quelmo::cli
