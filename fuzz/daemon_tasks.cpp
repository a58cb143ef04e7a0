// The daemon's transfer queue (GET /localapi/file/tasks) and the task a queued
// transfer answers with.
#include "filetransfer/task.h"
#include "fuzz/harness.h"
#include "ipn/ipnserver/transfer_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = quelmo::fuzz::Text(data, size);
  quelmo::fuzz::DaemonRecord<quelmo::ipnserver::TransferSnapshot>(text, "tasks");
  quelmo::fuzz::DaemonRecord<quelmo::filetransfer::Task>(text, "task");
  return 0;
}
