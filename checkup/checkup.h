// The health checkup: given the node's status and a few callbacks, it runs the
// independent probes side by side, each under its own deadline, and returns
// one ordered report. It never fails; every problem becomes a check.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "checkup/report.h"
#include "lib/context.h"
#include "lib/error.h"
#include "net/netcheck/report.h"
#include "types/ipn/status.h"
#include "types/ovrelcfg/ping.h"

namespace quelmo::checkup {

// Every callback may be called from several threads at once and must end
// when its context does.
using LookupFunc = std::function<lib::Result<std::vector<std::string>>(const lib::Context&,
                                                                       const std::string& host)>;
using HealthFunc = std::function<lib::Error(const lib::Context&, const std::string& url)>;
using PingFunc =
    std::function<lib::Result<ovrelcfg::PingResult>(const lib::Context&, const std::string& ip)>;
using NetcheckFunc = std::function<lib::Result<netcheck::Report>(const lib::Context&)>;

// Any member may be absent: a null Status, an empty function. An absent
// callback leaves its check out.
struct Input {
  const ipn::Status* Status = nullptr;
  std::string ControlURL{};
  LookupFunc LookupHost{};
  HealthFunc FetchHealth{};
  PingFunc Ping{};
  NetcheckFunc Netcheck{};
};

// Returns once every probe it started has finished; ctx bounds them all.
Report Run(const lib::Context& ctx, const Input& in);

}  // namespace quelmo::checkup
