#include "cli/commands.h"

namespace quelmo::cli {

namespace {

CommandPtr newTasksCommand(env& e) {
  auto fs = e.newFlagSet("quelmo file tasks");
  fs->Bool("json", false, "输出 JSON");
  fs->Bool("watch", false, "每秒刷新");
  return newCommand("tasks", "quelmo file tasks [--watch] [--json]",
                    "查看传输进度、速度和直连 / 中继路径。", "", fs, notAvailable("file tasks"));
}

// The action commands have no flag set of their own: the parser's default one
// ends the process on any flag.
CommandPtr newTaskActionCommand(std::string action, std::string short_help) {
  std::string usage = "quelmo file " + action + " <任务编号>";
  lib::flag::Handler exec = notAvailable("file " + action);
  return newCommand(std::move(action), std::move(usage), std::move(short_help), "", nullptr,
                    std::move(exec));
}

CommandPtr newPolicyCommand(env& e) {
  auto fs = e.newFlagSet("quelmo file policy");
  fs->Int("limit-kib", 0, "每个发送任务限速 KiB/s，0 不限速");
  return newCommand("policy", "quelmo file policy [--limit-kib 1024]", "设置传输限速。", "", fs,
                    notAvailable("file policy"));
}

}  // namespace

std::vector<CommandPtr> newTransferCommands(env& e) {
  std::vector<CommandPtr> commands;
  commands.push_back(newTasksCommand(e));
  commands.push_back(newTaskActionCommand("pause", "暂停"));
  commands.push_back(newTaskActionCommand("resume", "继续"));
  commands.push_back(newTaskActionCommand("retry", "重试失败任务"));
  commands.push_back(newTaskActionCommand("cancel", "取消未完成任务"));
  commands.push_back(newTaskActionCommand("remove", "仅清除历史，不删除收到的文件"));
  commands.push_back(newPolicyCommand(e));
  return commands;
}

}  // namespace quelmo::cli
