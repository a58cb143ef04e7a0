// The records of publishing over HTTPS: the machine's certificate and the
// services the daemon forwards to.
#pragma once

#include <cstdint>
#include <string>

#include "lib/json/codec.h"
#include "lib/json/time_codec.h"
#include "lib/time.h"

namespace quelmo::ipnserver {

// The answer of GET /localapi/cert; the private key only when asked for.
struct CertInfo {
  std::string Name;
  lib::Time NotAfter;
  std::string CertPEM;
  std::string KeyPEM;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("name", s.Name);
    v("notAfter", s.NotAfter);
    v("certPEM", s.CertPEM);
    v("keyPEM", s.KeyPEM, lib::json::kOmitEmpty);
  }
};

// A service published on a port: the body of POST /localapi/serve and each
// entry of the list both ways of /localapi/serve answer with.
struct ServeEntry {
  uint16_t Port = 0;
  std::string Target;  // empty in a request removes the publication on Port
  std::string Name;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("port", s.Port);
    v("target", s.Target);
    v("name", s.Name, lib::json::kOmitEmpty);
  }
};

}  // namespace quelmo::ipnserver
