// One item in this node's inbox.
#pragma once

#include <cstdint>
#include <string>

#include "lib/json/codec.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace quelmo::filedrop {

struct Entry {
  std::string Name;  // the key by which the item is opened and removed
  int64_t Size = 0;
  std::string From;
  lib::Time Received;
  bool Text = false;  // a text or link, not a file
  std::string Preview;
  std::string SHA256;  // passed through as the daemon reports it, never checked here

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name);
    v("size", s.Size);
    v("from", s.From);
    v("received", s.Received);
    v("text", s.Text, lib::json::kOmitEmpty);
    v("preview", s.Preview, lib::json::kOmitEmpty);
    v("sha256", s.SHA256, lib::json::kOmitEmpty);
  }
};

}  // namespace quelmo::filedrop
