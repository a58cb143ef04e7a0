#include "cli/commands.h"

namespace quelmo::cli {

CommandPtr newSettingsCommand(env& e) {
  auto fs = e.newFlagSet("quelmo settings");
  e.addSocketFlag(*fs);
  fs->String("request", "", "仅包含公开设置的 JSON 文件");
  fs->Bool("allow-incoming", true, "允许设备入站连接");
  fs->Bool("accept-dns", true, "使用 Quelmo DNS");
  fs->Bool("accept-routes", false, "接受已批准的子网路由");
  fs->Bool("allow-remote-update", false, "允许网络管理员请求更新本机");
  fs->Bool("auto-install", false, "自动安装稳定版更新");
  return newCommand("settings", "", "查看或修改网络设置（不会自动连接）。", "", fs,
                    notAvailable("settings"));
}

}  // namespace quelmo::cli
