#include "cli/transfers.h"

#include <chrono>

#include "cli/commands.h"
#include "cli/format.h"
#include "lib/format.h"
#include "lib/time.h"

namespace quelmo::cli {

namespace {

// 0 to 1 GiB/s.
constexpr int64_t kMaxLimitKiB = 1 << 20;

struct tasksOptions {
  bool json = false;
  bool watch = false;
};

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

lib::Error runTasks(env& e, const lib::Context& ctx, const std::string& socket,
                    const tasksOptions& o) {
  lib::Result<ipnserver::Client> client = e.client(socket);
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

lib::Error runTaskAction(env& e, const lib::Context& ctx, const std::string& socket,
                         const std::string& action, const std::vector<std::string>& args) {
  if (args.size() != 1) return lib::flag::ErrHelp();
  lib::Result<ipnserver::Client> client = e.client(socket);
  if (client.err) return client.err;
  return client.value.TransferAction(ctx, args[0], action);
}

lib::Error runPolicy(env& e, const lib::Context& ctx, const std::string& socket,
                     int64_t limit_kib) {
  if (limit_kib < 0 || limit_kib > kMaxLimitKiB) return lib::Error::New("限速无效");
  lib::Result<ipnserver::Client> client = e.client(socket);
  if (client.err) return client.err;
  // Setting the limit always clears Wi-Fi-only.
  return client.value.SetTransferPolicy(ctx, {false, limit_kib * 1024});
}

CommandPtr newTasksCommand(env& e, const fileSocket& socket) {
  auto fs = e.newFlagSet("quelmo file tasks");
  bool& json = fs->Bool("json", false, "输出 JSON");
  bool& watch = fs->Bool("watch", false, "每秒刷新");
  return newCommand("tasks", "quelmo file tasks [--watch] [--json]",
                    "查看传输进度、速度和直连 / 中继路径。", "", fs,
                    [&e, socket, fs = fs.get(), &json, &watch](
                        const lib::Context& ctx, const std::vector<std::string>& args) {
                      lib::Result<std::vector<std::string>> rest = env::reparseFlags(*fs, args);
                      if (rest.err) return rest.err;
                      return runTasks(e, ctx, socket.path(e), {json, watch});
                    });
}

// The action commands have no flag set of their own: the parser's default one
// ends the process on any flag.
CommandPtr newTaskActionCommand(env& e, const fileSocket& socket, std::string action,
                                std::string short_help) {
  std::string usage = "quelmo file " + action + " <任务编号>";
  std::string name = action;
  return newCommand(
      std::move(name), std::move(usage), std::move(short_help), "", nullptr,
      [&e, socket, action](const lib::Context& ctx, const std::vector<std::string>& args) {
        return runTaskAction(e, ctx, socket.path(e), action, args);
      });
}

CommandPtr newPolicyCommand(env& e, const fileSocket& socket) {
  auto fs = e.newFlagSet("quelmo file policy");
  int64_t& limit = fs->Int("limit-kib", 0, "每个发送任务限速 KiB/s，0 不限速");
  return newCommand("policy", "quelmo file policy [--limit-kib 1024]", "设置传输限速。", "", fs,
                    [&e, socket, fs = fs.get(), &limit](const lib::Context& ctx,
                                                        const std::vector<std::string>& args) {
                      lib::Result<std::vector<std::string>> rest = env::reparseFlags(*fs, args);
                      if (rest.err) return rest.err;
                      return runPolicy(e, ctx, socket.path(e), limit);
                    });
}

}  // namespace

std::vector<CommandPtr> newTransferCommands(env& e, const fileSocket& socket) {
  std::vector<CommandPtr> commands;
  commands.push_back(newTasksCommand(e, socket));
  commands.push_back(newTaskActionCommand(e, socket, "pause", "暂停"));
  commands.push_back(newTaskActionCommand(e, socket, "resume", "继续"));
  commands.push_back(newTaskActionCommand(e, socket, "retry", "重试失败任务"));
  commands.push_back(newTaskActionCommand(e, socket, "cancel", "取消未完成任务"));
  commands.push_back(newTaskActionCommand(e, socket, "remove", "仅清除历史，不删除收到的文件"));
  commands.push_back(newPolicyCommand(e, socket));
  return commands;
}

}  // namespace quelmo::cli
