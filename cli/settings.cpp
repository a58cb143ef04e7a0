#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "clientsettings/decode.h"
#include "clientsettings/patch.h"
#include "clientsettings/values.h"
#include "lib/sys/file.h"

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

clientsettings::Patch patchFromSwitches(const settingsOptions& o) {
  auto pick = [&](const char* flag, bool value) {
    return o.flags->IsSet(flag) ? std::optional<bool>(value) : std::nullopt;
  };
  clientsettings::Patch p;
  p.AllowIncoming = pick("allow-incoming", o.allowIncoming);
  p.AcceptDNS = pick("accept-dns", o.acceptDNS);
  p.AcceptRoutes = pick("accept-routes", o.acceptRoutes);
  p.AllowRemoteUpdate = pick("allow-remote-update", o.allowRemoteUpdate);
  p.AutoInstall = pick("auto-install", o.autoInstall);
  return p;
}

bool anySet(const clientsettings::Patch& p) {
  return p.AllowIncoming || p.AcceptDNS || p.AcceptRoutes || p.AllowLAN || p.AllowRemoteUpdate ||
         p.AutoInstall;
}

lib::Error runSettings(env& e, const lib::Context& ctx, const settingsOptions& o,
                       const std::vector<std::string>& args) {
  auto [client, client_err] = e.client(o.socket);
  if (client_err) return client_err;
  auto [prefs, prefs_err] = client.StoredPrefs(ctx);
  if (prefs_err) return prefs_err;
  clientsettings::Patch patch = patchFromSwitches(o);
  bool changed = anySet(patch);
  if (!o.request.empty()) {
    auto [data, read_err] = lib::sys::ReadRegularFile(o.request, clientsettings::kMaxRequestSize);
    if (read_err.Is(lib::sys::ErrTooLarge())) return clientsettings::ErrTooLarge();
    if (read_err) return read_err;
    auto [decoded, decode_err] = clientsettings::Decode(data);
    if (decode_err) return decode_err;
    patch = decoded;
    changed = true;
  }
  if (changed) {
    if (lib::Error err = client.PatchSettings(ctx, patch)) {
      return lib::Errorf("设置未保存：%w", err);
    }
    auto [latest, latest_err] = client.StoredPrefs(ctx);
    if (latest_err) return latest_err;
    prefs = std::move(latest);
  }
  return e.printJSON(clientsettings::FromPrefs(prefs ? &*prefs : nullptr));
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
                     .flagsAfterArgs = true,
                     .args = argRule::count(0, 0, "settings 不接受位置参数")},
                    fs, o, runSettings);
}

}  // namespace quelmo::cli
