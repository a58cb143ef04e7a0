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

void printTasks(env& e, const ipnserver::TransferSnapshot& snap) {
  const std::vector<filetransfer::Task> none;
  const std::vector<filetransfer::Task>& tasks = snap.Tasks ? *snap.Tasks : none;
  e.printf("时间 %s · 任务 %d\n", lib::Time::Now().Format("%H:%M:%S"),
           static_cast<int64_t>(tasks.size()));
  for (const filetransfer::Task& t : tasks) {
    e.printf("%s %s\n  %s · %s · %d%% · %s/%s · %s/s · 剩余 %s · %s\n", t.ID, t.Name, t.PeerName,
             t.Label, t.Percent, humanBytes(t.Bytes), humanBytes(t.Size),
             humanBytes(static_cast<int64_t>(t.SpeedBPS)), transferETA(t.ETASeconds),
             t.Route.Label);
    if (!t.Message.empty()) e.printf("  %s\n", t.Message);
  }
}

struct tasksOptions {
  std::shared_ptr<const fileGroup> group;
  bool json = false;
  bool watch = false;
};

lib::Error runTasks(env& e, const lib::Context& ctx, const tasksOptions& o,
                    const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.client(o.group->address(e));
  if (client.err) return client.err;
  for (;;) {
    lib::Result<ipnserver::TransferSnapshot> snap = client.value.Transfers(ctx);
    if (snap.err) return snap.err;
    if (o.json) {
      if (lib::Error err = e.printJSON(snap.value)) return err;
    } else {
      printTasks(e, snap.value);
    }
    if (!o.watch) return {};
    if (lib::Error err = ctx.Sleep(std::chrono::seconds(1))) return err;
  }
}

CommandPtr newTasksCommand(env& e, const std::shared_ptr<const fileGroup>& group) {
  auto o = std::make_shared<tasksOptions>();
  o->group = group;
  auto fs = e.newFlagSet("quelmo file tasks");
  fs->BoolVar(o->json, "json", false, "输出 JSON");
  fs->BoolVar(o->watch, "watch", false, "每秒刷新");
  return newCommand(e,
                    {.name = "tasks",
                     .usage = "quelmo file tasks [--watch] [--json]",
                     .shortHelp = "查看传输进度、速度和直连 / 中继路径。",
                     .flagsAfterArgs = true},
                    fs, o, runTasks);
}

// One handler for the five actions; the command's name is the action word, and
// its argument rule leaves exactly the task id.
lib::Error runTaskAction(env& e, const lib::Context& ctx, const fileGroup& group,
                         const std::string& action, const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.client(group.address(e));
  if (client.err) return client.err;
  return client.value.TransferAction(ctx, args[0], action);
}

// The action commands have no flag set of their own: the parser's default one
// ends the process on a flag problem, through the flag library's exit (status 0
// after help, 2 otherwise), the one place a status of 2 comes from.
CommandPtr newTaskActionCommand(env& e, const std::shared_ptr<const fileGroup>& group,
                                std::string action, std::string shortHelp) {
  std::string usage = "quelmo file " + action + " <任务编号>";
  lib::flag::Handler exec = [&e, group, action](const lib::Context& ctx,
                                                const std::vector<std::string>& args) {
    return runTaskAction(e, ctx, *group, action, args);
  };
  return newCommand({.name = std::move(action),
                     .usage = std::move(usage),
                     .shortHelp = std::move(shortHelp),
                     .args = argRule::exactlyOrHelp(1)},
                    nullptr, std::move(exec));
}

struct policyOptions {
  std::shared_ptr<const fileGroup> group;
  int64_t limitKiB = 0;
};

lib::Error runPolicy(env& e, const lib::Context& ctx, const policyOptions& o,
                     const std::vector<std::string>& args) {
  if (o.limitKiB < 0 || o.limitKiB > kMaxLimitKiB) return lib::Error::New("限速无效");
  lib::Result<ipnserver::Client> client = e.client(o.group->address(e));
  if (client.err) return client.err;
  // Setting the limit always clears Wi-Fi-only.
  return client.value.SetTransferPolicy(ctx, {false, o.limitKiB * 1024});
}

CommandPtr newPolicyCommand(env& e, const std::shared_ptr<const fileGroup>& group) {
  auto o = std::make_shared<policyOptions>();
  o->group = group;
  auto fs = e.newFlagSet("quelmo file policy");
  fs->IntVar(o->limitKiB, "limit-kib", 0, "每个发送任务限速 KiB/s，0 不限速");
  return newCommand(e,
                    {.name = "policy",
                     .usage = "quelmo file policy [--limit-kib 1024]",
                     .shortHelp = "设置传输限速。",
                     .flagsAfterArgs = true},
                    fs, o, runPolicy);
}

}  // namespace

std::vector<CommandPtr> newTransferCommands(env& e, const std::shared_ptr<const fileGroup>& group) {
  std::vector<CommandPtr> commands;
  commands.push_back(newTasksCommand(e, group));
  commands.push_back(newTaskActionCommand(e, group, "pause", "暂停"));
  commands.push_back(newTaskActionCommand(e, group, "resume", "继续"));
  commands.push_back(newTaskActionCommand(e, group, "retry", "重试失败任务"));
  commands.push_back(newTaskActionCommand(e, group, "cancel", "取消未完成任务"));
  commands.push_back(newTaskActionCommand(e, group, "remove", "仅清除历史，不删除收到的文件"));
  commands.push_back(newPolicyCommand(e, group));
  return commands;
}

}  // namespace quelmo::cli
