/*
 * Implements `quelmo settings`: it reads the daemon's stored preferences, optionally sends a
 * patch, and prints the resulting public settings as JSON. A patch comes either from the boolean
 * switches, taking only those given on the command line, or from a JSON request file that replaces
 * the switches entirely. After a successful patch the preferences are read again, so the printed
 * values are the daemon's, not the request's.
 */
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

struct SettingsOptions {
  std::string socket;
  std::string request;
  bool allow_incoming = false;
  bool accept_dns = false;
  bool accept_routes = false;
  bool allow_remote_update = false;
  bool auto_install = false;
  // Lets PatchFromSwitches tell a switch given on the command line from one left at its default.
  const lib::flag::FlagSet* flags = nullptr;
};

clientsettings::Patch PatchFromSwitches(const SettingsOptions& o) {
  // A switch not named on the command line stays unset, so a default such as allow-incoming's true
  // is sent only when written out, as with a bare --allow-incoming.
  auto pick = [&](const char* flag, bool value) {
    return o.flags->IsSet(flag) ? std::optional<bool>(value) : std::nullopt;
  };
  clientsettings::Patch p;
  p.AllowIncoming = pick("allow-incoming", o.allow_incoming);
  p.AcceptDNS = pick("accept-dns", o.accept_dns);
  p.AcceptRoutes = pick("accept-routes", o.accept_routes);
  p.AllowRemoteUpdate = pick("allow-remote-update", o.allow_remote_update);
  p.AutoInstall = pick("auto-install", o.auto_install);
  return p;
}

bool AnySet(const clientsettings::Patch& p) {
  return p.AllowIncoming || p.AcceptDNS || p.AcceptRoutes || p.AllowLAN || p.AllowRemoteUpdate ||
         p.AutoInstall;
}

lib::Error RunSettings(Env& e, const lib::Context& ctx, const SettingsOptions& o,
                       const std::vector<std::string>& args) {
  auto [client, client_err] = e.DaemonClient(o.socket);
  if (client_err) return client_err;
  // Preferences are read before anything is sent, so preferences that cannot be decoded fail the
  // command with no patch sent.
  auto [prefs, prefs_err] = client.StoredPrefs(ctx);
  if (prefs_err) return prefs_err;
  clientsettings::Patch patch = PatchFromSwitches(o);
  bool changed = AnySet(patch);
  if (!o.request.empty()) {
    // The read is capped, and an oversized file becomes the settings package's too-large error.
    auto [data, read_err] = lib::sys::ReadRegularFile(o.request, clientsettings::kMaxRequestSize);
    if (read_err.Is(lib::sys::ErrTooLarge())) return clientsettings::ErrTooLarge();
    if (read_err) return read_err;
    auto [decoded, decode_err] = clientsettings::Decode(data);
    if (decode_err) return decode_err;
    patch = decoded;
    // Any file counts as a change, even an empty object, which is still sent.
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
  // With no stored preferences a null pointer is passed, and the output shows a new node's values.
  return e.PrintJSON(clientsettings::FromPrefs(prefs ? &*prefs : nullptr));
}

}  // namespace

CommandPtr NewSettingsCommand(Env& e) {
  auto o = std::make_shared<SettingsOptions>();
  auto fs = e.NewFlagSet("quelmo settings");
  e.AddSocketFlag(*fs, o->socket);
  fs->StringVar(o->request, "request", "", "仅包含公开设置的 JSON 文件");
  fs->BoolVar(o->allow_incoming, "allow-incoming", true, "允许设备入站连接");
  fs->BoolVar(o->accept_dns, "accept-dns", true, "使用 Quelmo DNS");
  fs->BoolVar(o->accept_routes, "accept-routes", false, "接受已批准的子网路由");
  fs->BoolVar(o->allow_remote_update, "allow-remote-update", false, "允许网络管理员请求更新本机");
  fs->BoolVar(o->auto_install, "auto-install", false, "自动安装稳定版更新");
  return NewCommand(e,
                    {.name = "settings",
                     .short_help = "查看或修改网络设置（不会自动连接）。",
                     .flags_after_args = true,
                     .args = ArgRule::Count(0, 0, "settings 不接受位置参数")},
                    fs, o, RunSettings);
}

}  // namespace quelmo::cli
