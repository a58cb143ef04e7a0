// The desktop app's file request, the result it reads back, and the progress
// record it watches while the request runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filedrop/entry.h"
#include "filedrop/target.h"
#include "filetransfer/task.h"
#include "lib/json/codec.h"

namespace quelmo::clientfiles {

struct Request {
  std::string Operation;  // "snapshot", "send", "text", "save", "read-text", "action", "policy"
  std::string ID;
  std::string Action;
  filetransfer::Policy Policy;
  std::string Peer;  // a target's address, exactly as the target list gives it
  std::vector<std::string> Paths;
  std::string Text;
  std::string Name;
  std::string Directory;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("operation", s.Operation);
    v("id", s.ID, lib::json::kOmitEmpty);
    v("action", s.Action, lib::json::kOmitEmpty);
    v("policy", s.Policy);
    v("peer", s.Peer, lib::json::kOmitEmpty);
    v("paths", s.Paths, lib::json::kOmitEmpty);
    v("text", s.Text, lib::json::kOmitEmpty);
    v("name", s.Name, lib::json::kOmitEmpty);
    v("directory", s.Directory, lib::json::kOmitEmpty);
  }
};

struct Result {
  std::vector<filedrop::Target> Targets;  // always a list, never null
  std::vector<filedrop::Entry> Inbox;
  std::vector<std::string> Saved;
  std::string Text;
  std::optional<std::vector<filetransfer::Task>> Tasks;
  filetransfer::Policy Policy;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("targets", s.Targets);
    v("inbox", s.Inbox);
    v("saved", s.Saved);
    v("text", s.Text, lib::json::kOmitEmpty);
    v("tasks", s.Tasks);
    v("policy", s.Policy);
  }
};

struct Progress {
  std::string Phase;  // "sending", "confirming", "saving" or "done"
  std::string Name;
  int64_t Bytes = 0;  // of the whole request
  int64_t Total = 0;
  int Index = 0;  // 1-based
  int Count = 0;
  int Percent = 0;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("phase", s.Phase);
    v("name", s.Name);
    v("bytes", s.Bytes);
    v("total", s.Total);
    v("index", s.Index);
    v("count", s.Count);
    v("percent", s.Percent);
  }
};

}  // namespace quelmo::clientfiles
