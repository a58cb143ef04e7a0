// The daemon's transfer queue at one moment: GET /localapi/file/tasks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filetransfer/task.h"
#include "lib/json/codec.h"

namespace quelmo::ipnserver {

struct TransferSnapshot {
  std::optional<std::vector<filetransfer::Task>> Tasks;  // null when the daemon sends none
  filetransfer::Policy Policy;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("tasks", s.Tasks);
    v("policy", s.Policy);
  }
};

// The body of POST /localapi/file/tasks/action.
struct TaskAction {
  std::string Action;
  std::string ID;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("action", s.Action);
    v("id", s.ID);
  }
};

}  // namespace quelmo::ipnserver
