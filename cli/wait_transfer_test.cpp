#include "cli/wait_transfer.h"

#include <gtest/gtest.h>

#include "filetransfer/task.h"

namespace quelmo::cli {
namespace {

// Checks the ETA text for unknown, zero and longer durations, and the full progress line.
TEST(TransferFormat, ETAAndProgressLine) {
  EXPECT_EQ(TransferETA(-1), "计算中");
  EXPECT_EQ(TransferETA(0), "0s");
  EXPECT_EQ(TransferETA(90), "1m30s");
  EXPECT_EQ(TransferETA(7205), "2h0m5s");
  filetransfer::Task t;
  t.Label = "发送中";
  t.Percent = 42;
  t.Bytes = 1536;
  t.Size = 4096;
  // The speed is truncated to 1536 bytes per second before formatting, which prints as 1.5 KB.
  t.SpeedBPS = 1536.9;
  t.Route.Label = "直连";
  t.ETASeconds = -1;
  EXPECT_EQ(TaskProgressLine(t), "发送中 · 42% · 1.5 KB/4.0 KB · 1.5 KB/s · 直连 · 剩余 计算中");
}

}  // namespace
}  // namespace quelmo::cli
