// A transfer as the daemon's queue reports it. The client never builds one:
// it decodes it, shows a few members and passes the rest through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filedrop/entry.h"
#include "lib/json/codec.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace quelmo::filetransfer {

// A path a transfer takes, direct or relayed, in the daemon's words.
struct Route {
  std::string Kind;
  std::string Label;
  lib::Time At;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("kind", s.Kind);
    v("label", s.Label);
    v("at", s.At);
  }
};

struct Policy {
  bool WiFiOnly = false;
  int64_t LimitBPS = 0;  // per sending task, bytes per second; 0 means no limit

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("wifiOnly", s.WiFiOnly);
    v("limitBps", s.LimitBPS);
  }
};

struct Task {
  std::string ID;
  std::string Direction;
  std::string Name;
  std::string PeerID;
  std::string PeerName;
  std::string Address;
  int64_t Size = 0;
  int64_t Bytes = 0;
  int64_t Prepared = 0;
  int Percent = 0;
  std::string Phase;  // the client acts on "done", "failed" and "cancelled"
  std::string Label;
  std::string Message;
  double SpeedBPS = 0;
  double AverageBPS = 0;
  int64_t ETASeconds = 0;  // negative while not yet known
  double ElapsedSeconds = 0;
  filetransfer::Route Route;  // the path in use now
  std::vector<filetransfer::Route> Routes;
  filetransfer::Policy Policy;
  bool Resumable = false;
  bool Text = false;
  lib::Time Created;
  lib::Time Updated;
  lib::Time Completed;  // the zero instant while unfinished
  std::string SHA256;
  std::optional<filedrop::Entry> Entry;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("id", s.ID);
    v("direction", s.Direction);
    v("name", s.Name);
    v("peerId", s.PeerID);
    v("peerName", s.PeerName);
    v("address", s.Address);
    v("size", s.Size);
    v("bytes", s.Bytes);
    v("prepared", s.Prepared);
    v("percent", s.Percent);
    v("phase", s.Phase);
    v("label", s.Label);
    v("message", s.Message);
    v("speedBps", s.SpeedBPS);
    v("averageBps", s.AverageBPS);
    v("etaSeconds", s.ETASeconds);
    v("elapsedSeconds", s.ElapsedSeconds);
    v("route", s.Route);
    v("routes", s.Routes);
    v("policy", s.Policy);
    v("resumable", s.Resumable);
    v("text", s.Text);
    v("created", s.Created);
    v("updated", s.Updated);
    v("completed", s.Completed);
    v("sha256", s.SHA256, lib::json::kOmitEmpty);
    v("entry", s.Entry, lib::json::kOmitEmpty);
  }
};

}  // namespace quelmo::filetransfer
