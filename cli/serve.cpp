#include <cstdint>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "filedrop/clean_name.h"
#include "lib/format.h"
#include "lib/sys/atomic_write.h"
#include "lib/sys/reserved_name.h"

namespace quelmo::cli {

namespace {

// A machine name under the network's domain, as the certificate help shows one.
constexpr char kExampleMachineName[] = "laptop.home.example.net";

std::string certLongHelp() {
  const std::string name = kExampleMachineName;
  return "The coordination server signs a certificate for exactly this machine's name,\n"
         "e.g. " +
         name +
         ", so browsers on your other devices open\n"
         "https://" +
         name +
         " without a warning. The daemon renews it\n"
         "30 days before it expires; run this again to refresh the files.\n"
         "\n"
         "To publish a local web app without touching its configuration, use\n"
         "\"quelmo serve\" instead.\n"
         "\n"
         "Note: public certificate authorities log every certificate they issue, so the\n"
         "machine name becomes publicly visible (the address and the content do not).";
}

constexpr char kServeLongHelp[] =
    "The daemon listens on this machine's Quelmo address, terminates TLS with the\n"
    "machine's certificate and forwards to a service on this machine. Only devices\n"
    "of your network that the access policy lets in can reach it; nothing is\n"
    "opened to the internet. The setting survives restarts, and the service is\n"
    "listed in your network's service directory.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo serve https:443 http://127.0.0.1:8096 --name=影音库\n"
    "  quelmo serve status\n"
    "  quelmo serve off 443";

struct certOptions {
  std::string socket;
  std::string certFile;
  std::string keyFile;
};

// The daemon's name for this machine becomes a file name in the working
// directory only when it is one plain name: a NUL would cut it short, and a
// device name would not make a file.
lib::Error checkMachineName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\:") != std::string::npos || filedrop::HasControlChar(name) ||
      lib::sys::ReservedFileName(name)) {
    return lib::Errorf(
        "quelmod: certificate name %q is not a plain file name; use --cert-file and --key-file",
        name);
  }
  return {};
}

lib::Error runCert(env& e, const lib::Context& ctx, const certOptions& o,
                   const std::vector<std::string>&) {
  auto [client, client_err] = e.client(o.socket);
  if (client_err) return client_err;
  auto [info, cert_err] = client.CertAndKey(ctx);
  if (cert_err) return cert_err;
  if (o.certFile.empty() || o.keyFile.empty()) {
    if (lib::Error err = checkMachineName(info.Name)) return err;
  }
  const std::string certFile = o.certFile.empty() ? info.Name + ".crt" : o.certFile;
  const std::string keyFile = o.keyFile.empty() ? info.Name + ".key" : o.keyFile;
  if (lib::Error err = lib::sys::WriteFileOrDevice(certFile, info.CertPEM, 0644)) return err;
  if (lib::Error err = lib::sys::WriteFileOrDevice(keyFile, info.KeyPEM, 0600)) return err;
  e.printf("certificate for %s (valid until %s)\n  %s\n  %s (private key, 0600)\n", info.Name,
           info.NotAfter.Local().Format("%Y-%m-%d"), certFile, keyFile);
  return {};
}

struct serveOptions {
  std::string socket;
  std::string name;
};

constexpr char kServeUsage[] =
    "usage: quelmo serve https:<port> <local URL> | quelmo serve off <port> | quelmo serve status";

// A decimal port number in [min, 65535].
bool parsePort(std::string_view text, uint32_t min, uint16_t& port) {
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(std::stoul(std::string(text)));
  if (n < min || n > 65535) return false;
  port = static_cast<uint16_t>(n);
  return true;
}

lib::Error printServeList(env& e, const lib::Context& ctx, const ipnserver::Client& client,
                          const std::vector<ipnserver::ServeEntry>& list) {
  if (list.empty()) {
    e.printf("nothing is published\n");
    return {};
  }
  std::string machine = "<this machine>";
  if (auto [cert, err] = client.Cert(ctx); err) {
    e.printf("warning: no certificate yet: %v\n", err);
  } else {
    machine = cert.Name;
  }
  for (const ipnserver::ServeEntry& entry : list) {
    std::string address = "https://" + machine;
    if (entry.Port != 443) address += lib::Textf(":%d", entry.Port);
    e.printf("%-40s -> %s %s\n", address, entry.Target, entry.Name);
  }
  return {};
}

lib::Error runServe(env& e, const lib::Context& ctx, const serveOptions& o,
                    const std::vector<std::string>& args) {
  auto [client, client_err] = e.client(o.socket);
  if (client_err) return client_err;
  lib::Result<std::vector<ipnserver::ServeEntry>> list;
  if (args.empty() || (args.size() == 1 && args[0] == "status")) {
    list = client.ServeStatus(ctx);
  } else if (args.size() == 2 && args[0] == "off") {
    uint16_t port = 0;
    if (!parsePort(args[1], 0, port)) return lib::Errorf("bad port %q", args[1]);
    list = client.Serve(ctx, {port, "", ""});
  } else if (args.size() == 2 && args[0].starts_with("https:")) {
    uint16_t port = 0;
    if (!parsePort(std::string_view(args[0]).substr(6), 1, port)) {
      return lib::Errorf("bad port in %q; use https:443", args[0]);
    }
    list = client.Serve(ctx, {port, args[1], o.name});
  } else {
    return lib::Error::New(kServeUsage);
  }
  if (list.err) return list.err;
  return printServeList(e, ctx, client, list.value);
}

}  // namespace

CommandPtr newCertCommand(env& e) {
  auto o = std::make_shared<certOptions>();
  auto fs = e.newFlagSet("quelmo cert");
  e.addSocketFlag(*fs, o->socket);
  fs->StringVar(o->certFile, "cert-file", "",
                "write the certificate chain to this `file` (default <name>.crt)");
  fs->StringVar(o->keyFile, "key-file", "",
                "write the private key to this `file` (default <name>.key)");
  return newCommand(e,
                    {.name = "cert",
                     .usage = "quelmo cert [--cert-file=f] [--key-file=f]",
                     .shortHelp = "Get an HTTPS certificate for this machine's RidavIZE name.",
                     .longHelp = certLongHelp(),
                     .flagsAfterArgs = true},
                    fs, o, runCert);
}

CommandPtr newServeCommand(env& e) {
  auto o = std::make_shared<serveOptions>();
  auto fs = e.newFlagSet("quelmo serve");
  e.addSocketFlag(*fs, o->socket);
  fs->StringVar(o->name, "name", "", "a `label` for the service directory, e.g. 相册");
  return newCommand(
      e,
      {.name = "serve",
       .usage =
           "quelmo serve https:<port> <local URL> | quelmo serve off <port> | quelmo serve status",
       .shortHelp = "Publish a local web service over HTTPS inside your Quelmo network.",
       .longHelp = kServeLongHelp,
       .flagsAfterArgs = true},
      fs, o, runServe);
}

}  // namespace quelmo::cli
