/*
 * Checks that the node's own name resolves to one of its mesh addresses. It strips one trailing
 * dot, looks the name up under kLookupTimeout, and is kOK only when some answer equals a mesh
 * address's text. Otherwise it warns, naming either the failed lookup or the first answer.
 */
#include "checkup/checks.h"

namespace quelmo::checkup {

// Run only starts this with a status that has Self.
Check ridavIZECheck(const lib::Context& ctx, const Input& in) {
  // It starts at kWarn, so every return except a match is a warning.
  Check c{.ID = "",
          .Name = "设备名解析（RidavIZE）",
          .Level = Level::kWarn,
          .Detail = "",
          .Advice = ""};
  std::string name = in.Status->Self->Name;
  if (!name.empty() && name.back() == '.') name.pop_back();
  lib::Result<std::vector<std::string>> r =
      in.LookupHost(lib::WithTimeout(ctx, kLookupTimeout), name);
  if (r.err || r.value.empty()) {
    c.Detail = "系统解析不了本机名 " + name;
    c.Advice =
        "用设备地址访问不受影响。电脑上检查是否有其他 VPN 或安全软件接管了 DNS；关闭后重新连接 "
        "Quelmo。";
    return c;
  }
  for (const std::string& answer : r.value) {
    for (const lib::netip::Addr& own : in.Status->OvrelIPs) {
      // The comparison is on text, so an answer matches only when written exactly as String()
      // prints the address.
      if (answer == own.String()) {
        c.Level = Level::kOK;
        c.Detail = name + " → " + answer;
        return c;
      }
    }
  }
  c.Detail = name + " 被解析到 " + r.value.front() + "，不是本机地址";
  c.Advice = "另一个 DNS 设置覆盖了 Quelmo 的解析；关闭其他 VPN 后重新连接。";
  return c;
}

}  // namespace quelmo::checkup
