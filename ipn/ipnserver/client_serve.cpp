#include "ipn/ipnserver/client.h"

namespace quelmo::ipnserver {

lib::Result<CertInfo> Client::Cert(const lib::Context& ctx) const {
  CertInfo cert;
  lib::Error e = Do(ctx, "GET", "/localapi/cert", nullptr, &cert);
  return {std::move(cert), e};
}

lib::Result<CertInfo> Client::CertAndKey(const lib::Context& ctx) const {
  CertInfo cert;
  if (lib::Error e = Do(ctx, "GET", "/localapi/cert?key=1", nullptr, &cert)) return {{}, e};
  // Whoever writes them out must not be left with an empty file.
  if (cert.CertPEM.empty() || cert.KeyPEM.empty()) {
    return {{}, lib::Error::New("quelmod: /localapi/cert answered without a certificate or key")};
  }
  return {std::move(cert), {}};
}

lib::Result<std::vector<ServeEntry>> Client::ServeStatus(const lib::Context& ctx) const {
  std::vector<ServeEntry> list;
  lib::Error e = Do(ctx, "GET", "/localapi/serve", nullptr, &list);
  return {std::move(list), e};
}

lib::Result<std::vector<ServeEntry>> Client::Serve(const lib::Context& ctx,
                                                   const ServeEntry& entry) const {
  std::vector<ServeEntry> list;
  lib::Error e = Do(ctx, "POST", "/localapi/serve", entry, &list);
  return {std::move(list), e};
}

}  // namespace quelmo::ipnserver
