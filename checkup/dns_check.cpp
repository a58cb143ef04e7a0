/*
 * Resolves a host through the LookupHost callback under kLookupTimeout and grades the answers. An
 * error or no answers is kBad, an internal answer is kWarn naming it, and otherwise the result is
 * kOK showing the first answer.
 */
#include "checkup/checks.h"
#include "lib/netip.h"

namespace quelmo::checkup {
namespace {

// An answer no public name should resolve to.
bool isInternal(const std::string& answer) {
  lib::Result<lib::netip::Addr> a = lib::netip::ParseAddr(answer);
  // Text that is not an address is never counted as internal, so it cannot raise the warning.
  if (a.err) return false;
  return a.value.IsPrivate() || a.value.IsLoopback() || a.value.IsUnspecified();
}

}  // namespace

Check dnsCheck(const lib::Context& ctx, const std::string& host, const Input& in) {
  Check c{.ID = "", .Name = "系统 DNS", .Level = Level::kOK, .Detail = "", .Advice = ""};
  lib::Result<std::vector<std::string>> r =
      in.LookupHost(lib::WithTimeout(ctx, kLookupTimeout), host);
  if (r.err || r.value.empty()) {
    c.Level = Level::kBad;
    c.Detail = "无法解析 " + host;
    c.Advice =
        "检查当前网络是否能上网；路由器或公司网络可能拦截了 DNS，可换一个网络（如手机热点）再试。";
    return c;
  }
  // The first internal answer in the lookup's order is the one reported.
  for (const std::string& answer : r.value) {
    if (isInternal(answer)) {
      c.Level = Level::kWarn;
      c.Detail = host + " 被解析到内网地址 " + answer;
      c.Advice = "DNS 可能被劫持或配置了错误的 hosts，请检查路由器 DNS 设置。";
      return c;
    }
  }
  c.Detail = host + " → " + r.value.front();
  return c;
}

}  // namespace quelmo::checkup
