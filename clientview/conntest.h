// The connectivity test of one device: a tunnel ping, then optionally a TCP
// connection to one of its ports. Failures of either are results for the user,
// not errors; errors are only for requests that cannot be tested at all.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "clientview/snapshot.h"
#include "lib/context.h"
#include "lib/error.h"
#include "lib/sys/dial.h"
#include "types/ovrelcfg/ping.h"

namespace quelmo::clientview {

struct TestResult {
  // The matched device's name; the target as given when nothing matched.
  std::string Target;
  bool Tunnel = false;
  double LatencyMS = 0;
  std::string Path;
  int Port = 0;
  bool TCP = false;
  std::string Message;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Target", s.Target);
    v("Tunnel", s.Tunnel);
    v("LatencyMS", s.LatencyMS);
    v("Path", s.Path);
    v("Port", s.Port);
    v("TCP", s.TCP);
    v("Message", s.Message);
  }
};

// Pings a mesh address through the daemon.
using PingFunc =
    std::function<lib::Result<ovrelcfg::PingResult>(const lib::Context&, const std::string& ip)>;
// Opens a connection (network "tcp", "host:port"); may be empty.
using DialFunc = std::function<lib::Result<std::unique_ptr<lib::sys::Conn>>(
    const lib::Context&, std::string_view network, std::string_view address)>;

// Tests the device of snap named by target (its name or DNS name in any case,
// its address, or its ID). Port 0 tests the tunnel only.
lib::Result<TestResult> TestWithDialer(const lib::Context& ctx, std::string_view target, int port,
                                       const PingFunc& ping, const DialFunc& dial,
                                       const Snapshot& snap);

// TestWithDialer with the system's TCP dialer.
lib::Result<TestResult> Test(const lib::Context& ctx, std::string_view target, int port,
                             const PingFunc& ping, const Snapshot& snap);

}  // namespace quelmo::clientview
