// A stand-in daemon whose status answer is text prepared once, so that a
// status of thousands of peers costs it no more per request than it would cost
// a daemon that keeps its state ready; everything else is the usual stand-in.
#pragma once

#include <string>

#include "testing/fake_daemon.h"

namespace quelmo::testing {

class FixedStatusDaemon : public FakeDaemon {
 public:
  FixedStatusDaemon(DaemonState state, std::string status_text)
      : FakeDaemon(std::move(state)), status_text_(std::move(status_text)) {}

 protected:
  void Route(httplib::Server& server) override;

 private:
  const std::string status_text_;
};

}  // namespace quelmo::testing
