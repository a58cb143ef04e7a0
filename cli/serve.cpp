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

std::string CertLongHelp() {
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

struct CertOptions {
  std::string socket;
  std::string cert_file;
  std::string key_file;
};

// The daemon's name for this machine becomes a file name in the working
// directory only when it is one plain name: a NUL would cut it short, and a
// device name would not make a file.
lib::Error CheckMachineName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\:") != std::string::npos || filedrop::HasControlChar(name) ||
      lib::sys::ReservedFileName(name)) {
    return lib::Errorf(
        "quelmod: certificate name %q is not a plain file name; use --cert-file and --key-file",
        name);
  }
  return {};
}

lib::Error RunCert(Env& e, const lib::Context& ctx, const CertOptions& o,
                   const std::vector<std::string>&) {
  auto [client, client_err] = e.DaemonClient(o.socket);
  if (client_err) return client_err;
  auto [info, cert_err] = client.CertAndKey(ctx);
  if (cert_err) return cert_err;
  if (o.cert_file.empty() || o.key_file.empty()) {
    if (lib::Error err = CheckMachineName(info.Name)) return err;
  }
  const std::string cert_file = o.cert_file.empty() ? info.Name + ".crt" : o.cert_file;
  const std::string key_file = o.key_file.empty() ? info.Name + ".key" : o.key_file;
  if (lib::Error err = lib::sys::WriteFileOrDevice(cert_file, info.CertPEM, 0644)) return err;
  if (lib::Error err = lib::sys::WriteFileOrDevice(key_file, info.KeyPEM, 0600)) return err;
  e.Printf("certificate for %s (valid until %s)\n  %s\n  %s (private key, 0600)\n", info.Name,
           info.NotAfter.Local().Format("%Y-%m-%d"), cert_file, key_file);
  return {};
}

struct ServeOptions {
  std::string socket;
  std::string name;
};

constexpr char kServeUsage[] =
    "usage: quelmo serve https:<port> <local URL> | quelmo serve off <port> | quelmo serve status";

// A decimal port number in [min, 65535].
bool ParsePort(std::string_view text, uint32_t min, uint16_t& port) {
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(std::stoul(std::string(text)));
  if (n < min || n > 65535) return false;
  port = static_cast<uint16_t>(n);
  return true;
}

lib::Error PrintServeList(Env& e, const lib::Context& ctx, const ipnserver::Client& client,
                          const std::vector<ipnserver::ServeEntry>& list) {
  if (list.empty()) {
    e.Printf("nothing is published\n");
    return {};
  }
  std::string machine = "<this machine>";
  if (auto [cert, err] = client.Cert(ctx); err) {
    e.Printf("warning: no certificate yet: %v\n", err);
  } else {
    machine = cert.Name;
  }
  for (const ipnserver::ServeEntry& entry : list) {
    std::string address = "https://" + machine;
    if (entry.Port != 443) address += lib::Textf(":%d", entry.Port);
    e.Printf("%-40s -> %s %s\n", address, entry.Target, entry.Name);
  }
  return {};
}

lib::Error RunServe(Env& e, const lib::Context& ctx, const ServeOptions& o,
                    const std::vector<std::string>& args) {
  auto [client, client_err] = e.DaemonClient(o.socket);
  if (client_err) return client_err;
  lib::Result<std::vector<ipnserver::ServeEntry>> list;
  if (args.empty() || (args.size() == 1 && args[0] == "status")) {
    list = client.ServeStatus(ctx);
  } else if (args.size() == 2 && args[0] == "off") {
    uint16_t port = 0;
    if (!ParsePort(args[1], 0, port)) return lib::Errorf("bad port %q", args[1]);
    list = client.Serve(ctx, {port, "", ""});
  } else if (args.size() == 2 && args[0].starts_with("https:")) {
    uint16_t port = 0;
    if (!ParsePort(std::string_view(args[0]).substr(6), 1, port)) {
      return lib::Errorf("bad port in %q; use https:443", args[0]);
    }
    list = client.Serve(ctx, {port, args[1], o.name});
  } else {
    return lib::Error::New(kServeUsage);
  }
  if (list.err) return list.err;
  return PrintServeList(e, ctx, client, list.value);
}

}  // namespace

CommandPtr NewCertCommand(Env& e) {
  auto o = std::make_shared<CertOptions>();
  auto fs = e.NewFlagSet("quelmo cert");
  e.AddSocketFlag(*fs, o->socket);
  fs->StringVar(o->cert_file, "cert-file", "",
                "write the certificate chain to this `file` (default <name>.crt)");
  fs->StringVar(o->key_file, "key-file", "",
                "write the private key to this `file` (default <name>.key)");
  return NewCommand(e,
                    {.name = "cert",
                     .usage = "quelmo cert [--cert-file=f] [--key-file=f]",
                     .short_help = "Get an HTTPS certificate for this machine's RidavIZE name.",
                     .long_help = CertLongHelp(),
                     .flags_after_args = true},
                    fs, o, RunCert);
}

CommandPtr NewServeCommand(Env& e) {
  auto o = std::make_shared<ServeOptions>();
  auto fs = e.NewFlagSet("quelmo serve");
  e.AddSocketFlag(*fs, o->socket);
  fs->StringVar(o->name, "name", "", "a `label` for the service directory, e.g. 相册");
  return NewCommand(
      e,
      {.name = "serve",
       .usage =
           "quelmo serve https:<port> <local URL> | quelmo serve off <port> | quelmo serve status",
       .short_help = "Publish a local web service over HTTPS inside your Quelmo network.",
       .long_help = kServeLongHelp,
       .flags_after_args = true},
      fs, o, RunServe);
}

}  // namespace quelmo::cli
