/*
 * Fetches the control server's health URL under kHealthTimeout. A failure is kBad, naming the
 * control host and a shortened error; success is kOK, showing the elapsed time in whole
 * milliseconds.
 */
#include <chrono>

#include "checkup/checks.h"
#include "checkup/short_error.h"
#include "checkup/url_host.h"
#include "lib/format.h"

namespace quelmo::checkup {

Check controlCheck(const lib::Context& ctx, const Input& in) {
  Check c{.ID = "", .Name = "协调服务", .Level = Level::kOK, .Detail = "", .Advice = ""};
  std::string url = in.ControlURL;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/health";
  const auto start = lib::Clock::now();
  if (lib::Error err = in.FetchHealth(lib::WithTimeout(ctx, kHealthTimeout), url)) {
    c.Level = Level::kBad;
    c.Detail = "连不上 " + hostOf(in.ControlURL) + "（" + shortErr(err) + "）";
    c.Advice = "已建立的设备连接通常仍可使用；请检查网络、代理或防火墙是否拦截了 HTTPS，稍后再试。";
    return c;
  }
  c.Detail = lib::Sprintf("可访问，耗时 %d 毫秒", wholeMillis(lib::Clock::now() - start));
  return c;
}

}  // namespace quelmo::checkup
