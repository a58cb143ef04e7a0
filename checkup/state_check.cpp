#include "checkup/checks.h"

namespace quelmo::checkup {

Check stateCheck(const ipn::Status* st) {
  Check c{.ID = "state", .Name = "Quelmo 服务", .Level = Level::kOK, .Detail = "", .Advice = ""};
  auto set = [&c](Level l, const char* detail, const char* advice) {
    c.Level = l;
    c.Detail = detail;
    c.Advice = advice;
  };
  if (st == nullptr) {
    set(Level::kBad, "服务没有响应",
        "重新打开 Quelmo；电脑上确认 quelmod 正在运行（quelmo status）。");
  } else if (st->BackendState == ipn::kRunning) {
    c.Detail = "已连接";
    if (!st->OvrelIPs.empty()) c.Detail += "，本机地址 " + st->OvrelIPs.front().String();
  } else if (st->BackendState == ipn::kStarting) {
    set(Level::kWarn, "正在连接", "稍等几秒再体检；一直卡住请看下面的网络检查。");
  } else if (st->BackendState == ipn::kNeedsLogin) {
    set(Level::kBad, "需要重新登录", "重新登录 Quelmo 账号。");
  } else if (st->BackendState == ipn::kNeedsMachineAuth) {
    set(Level::kWarn, "等待管理员批准这台设备", "请网络管理员在管理后台“设备中心”批准。");
  } else {
    set(Level::kInfo, "已断开", "点击“连接”。");
  }
  return c;
}

}  // namespace quelmo::checkup
