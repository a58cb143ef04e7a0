// A client of the stand-in daemon on a loopback port, for the tests of the
// client's calls.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ipn/ipnserver/client.h"
#include "lib/context.h"
#include "testing/fake_daemon.h"

namespace quelmo::ipnserver {

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon_.Start());
    lib::Result<Client> c = NewClient(daemon_.address());
    ASSERT_FALSE(c.err);
    client_ = c.value;
  }

  std::string addr() const { return daemon_.address(); }

  quelmo::testing::FakeDaemon daemon_;
  Client client_;
  lib::Context ctx_ = lib::Context::Background();
};

}  // namespace quelmo::ipnserver
