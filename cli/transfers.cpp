/*
 * Builds the transfer subcommands of the file group. A tasks command prints the daemon's transfer
 * snapshot once or every second. Five action commands each send their action word and a task id. A
 * policy command sets the per-task send limit. Each handler resolves the daemon address through
 * the shared FileGroup, opens a client, and makes one request per run or per watch tick.
 * NewTransferCommands returns all seven in a fixed order.
 */
#include <chrono>
#include <memory>

#include "cli/commands.h"
#include "cli/display.h"
#include "cli/file_group.h"
#include "cli/wait_transfer.h"
#include "lib/format.h"
#include "lib/time.h"

namespace quelmo::cli {

namespace {

// 0 to 1 GiB/s.
constexpr int64_t kMaxLimitKiB = 1 << 20;

// A snapshot with no task list prints as zero tasks. Each task takes two lines, or three when it
// has a message, and the speed is truncated to whole bytes before formatting.
void PrintTasks(Env& e, const ipnserver::TransferSnapshot& snap) {
  const std::vector<filetransfer::Task> none;
  const std::vector<filetransfer::Task>& tasks = snap.Tasks ? *snap.Tasks : none;
  e.Printf("时间 %s · 任务 %d\n", lib::Time::Now().Format("%H:%M:%S"),
           static_cast<int64_t>(tasks.size()));
  for (const filetransfer::Task& t : tasks) {
    e.Printf("%s %s\n  %s · %s · %d%% · %s/%s · %s/s · 剩余 %s · %s\n", t.ID, t.Name, t.PeerName,
             t.Label, t.Percent, HumanBytes(t.Bytes), HumanBytes(t.Size),
             HumanBytes(static_cast<int64_t>(t.SpeedBPS)), TransferETA(t.ETASeconds),
             t.Route.Label);
    if (!t.Message.empty()) e.Printf("  %s\n", t.Message);
  }
}

// group is shared with the other transfer commands. watch is a plain switch with a fixed
// one-second period.
struct TasksOptions {
  std::shared_ptr<const FileGroup> group;
  bool json = false;
  bool watch = false;
};

lib::Error RunTasks(Env& e, const lib::Context& ctx, const TasksOptions& o,
                    const std::vector<std::string>& args) {
  // The address comes from the shared FileGroup, so every transfer command uses the same daemon
  // socket setting.
  lib::Result<ipnserver::Client> client = e.DaemonClient(o.group->Address(e));
  if (client.err) return client.err;
  for (;;) {
    lib::Result<ipnserver::TransferSnapshot> snap = client.value.Transfers(ctx);
    if (snap.err) return snap.err;
    // In JSON mode a failed print ends the command; in text mode print errors are not checked.
    if (o.json) {
      if (lib::Error err = e.PrintJSON(snap.value)) return err;
    } else {
      PrintTasks(e, snap.value);
    }
    if (!o.watch) return {};
    // The one-second sleep starts after printing, so ticks are spaced by the interval plus the
    // request time. When ctx ends, Sleep's error becomes the command's result.
    if (lib::Error err = ctx.Sleep(std::chrono::seconds(1))) return err;
  }
}

CommandPtr NewTasksCommand(Env& e, const std::shared_ptr<const FileGroup>& group) {
  auto o = std::make_shared<TasksOptions>();
  o->group = group;
  auto fs = e.NewFlagSet("quelmo file tasks");
  fs->BoolVar(o->json, "json", false, "输出 JSON");
  fs->BoolVar(o->watch, "watch", false, "每秒刷新");
  return NewCommand(e,
                    {.name = "tasks",
                     .usage = "quelmo file tasks [--watch] [--json]",
                     .short_help = "查看传输进度、速度和直连 / 中继路径。",
                     .flags_after_args = true},
                    fs, o, RunTasks);
}

// One handler for the five actions; the command's name is the action word, and
// its argument rule leaves exactly the task id.
lib::Error RunTaskAction(Env& e, const lib::Context& ctx, const FileGroup& group,
                         const std::string& action, const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.DaemonClient(group.Address(e));
  if (client.err) return client.err;
  // args[0] relies on the argument rule admitting exactly one argument. The action word and id are
  // sent as given, with no check of the id here.
  return client.value.TransferAction(ctx, args[0], action);
}

// The action commands have no flag set of their own: the parser's default one
// ends the process on a flag problem, through the flag library's exit (status 0
// after help, 2 otherwise), the one place a status of 2 comes from.
CommandPtr NewTaskActionCommand(Env& e, const std::shared_ptr<const FileGroup>& group,
                                std::string action, std::string short_help) {
  std::string usage = "quelmo file " + action + " <任务编号>";
  // The lambda copies action before the move into the command name below. Building it after that
  // move would leave the handler with an empty action. It holds e by reference, so the Env must
  // outlive the command.
  lib::flag::Handler exec = [&e, group, action](const lib::Context& ctx,
                                                const std::vector<std::string>& args) {
    return RunTaskAction(e, ctx, *group, action, args);
  };
  return NewCommand({.name = std::move(action),
                     .usage = std::move(usage),
                     .short_help = std::move(short_help),
                     .args = ArgRule::ExactlyOrHelp(1)},
                    nullptr, std::move(exec));
}

struct PolicyOptions {
  std::shared_ptr<const FileGroup> group;
  int64_t limit_kib = 0;
};

lib::Error RunPolicy(Env& e, const lib::Context& ctx, const PolicyOptions& o,
                     const std::vector<std::string>& args) {
  // The range is checked before contacting the daemon. The upper bound times 1024 is 2^30 bytes
  // per second, so the multiplication cannot overflow. For example, --limit-kib 1024 sends
  // 1048576.
  if (o.limit_kib < 0 || o.limit_kib > kMaxLimitKiB) return lib::Error::New("限速无效");
  lib::Result<ipnserver::Client> client = e.DaemonClient(o.group->Address(e));
  if (client.err) return client.err;
  // Setting the limit always clears Wi-Fi-only.
  return client.value.SetTransferPolicy(ctx, {false, o.limit_kib * 1024});
}

CommandPtr NewPolicyCommand(Env& e, const std::shared_ptr<const FileGroup>& group) {
  auto o = std::make_shared<PolicyOptions>();
  o->group = group;
  auto fs = e.NewFlagSet("quelmo file policy");
  fs->IntVar(o->limit_kib, "limit-kib", 0, "每个发送任务限速 KiB/s，0 不限速");
  return NewCommand(e,
                    {.name = "policy",
                     .usage = "quelmo file policy [--limit-kib 1024]",
                     .short_help = "设置传输限速。",
                     .flags_after_args = true},
                    fs, o, RunPolicy);
}

}  // namespace

// The five action commands differ only in their word and help text. All seven commands share one
// FileGroup and are returned in the order pushed here.
std::vector<CommandPtr> NewTransferCommands(Env& e, const std::shared_ptr<const FileGroup>& group) {
  std::vector<CommandPtr> commands;
  commands.push_back(NewTasksCommand(e, group));
  commands.push_back(NewTaskActionCommand(e, group, "pause", "暂停"));
  commands.push_back(NewTaskActionCommand(e, group, "resume", "继续"));
  commands.push_back(NewTaskActionCommand(e, group, "retry", "重试失败任务"));
  commands.push_back(NewTaskActionCommand(e, group, "cancel", "取消未完成任务"));
  commands.push_back(NewTaskActionCommand(e, group, "remove", "仅清除历史，不删除收到的文件"));
  commands.push_back(NewPolicyCommand(e, group));
  return commands;
}

}  // namespace quelmo::cli
