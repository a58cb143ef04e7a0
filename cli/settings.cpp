#include "cli/commands.h"

namespace quelmo::cli {

namespace {

struct settingsOptions {
  std::string socket;
  std::string request;
  bool allowIncoming = false;
  bool acceptDNS = false;
  bool acceptRoutes = false;
  bool allowRemoteUpdate = false;
  bool autoInstall = false;
  const lib::flag::FlagSet* flags = nullptr;
};

lib::Error runSettings(env& e, const lib::Context& ctx, const settingsOptions& o,
                       const std::vector<std::string>& args) {
  return notAvailable("settings");
}

}  // namespace

CommandPtr newSettingsCommand(env& e) {
  auto o = std::make_shared<settingsOptions>();
  auto fs = e.newFlagSet("quelmo settings");
  e.addSocketFlag(*fs, o->socket);
  fs->StringVar(o->request, "request", "", "仅包含公开设置的 JSON 文件");
  fs->BoolVar(o->allowIncoming, "allow-incoming", true, "允许设备入站连接");
  fs->BoolVar(o->acceptDNS, "accept-dns", true, "使用 Quelmo DNS");
  fs->BoolVar(o->acceptRoutes, "accept-routes", false, "接受已批准的子网路由");
  fs->BoolVar(o->allowRemoteUpdate, "allow-remote-update", false, "允许网络管理员请求更新本机");
  fs->BoolVar(o->autoInstall, "auto-install", false, "自动安装稳定版更新");
  return newCommand(e,
                    {.name = "settings",
                     .shortHelp = "查看或修改网络设置（不会自动连接）。",
                     .flagsAfterArgs = true},
                    fs, o, runSettings);
}

}  // namespace quelmo::cli
