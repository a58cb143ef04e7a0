#include "cli/commands.h"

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

lib::Error runCert(env& e, const lib::Context& ctx, const certOptions& o,
                   const std::vector<std::string>& args) {
  return notAvailable("cert");
}

struct serveOptions {
  std::string socket;
  std::string name;
};

lib::Error runServe(env& e, const lib::Context& ctx, const serveOptions& o,
                    const std::vector<std::string>& args) {
  return notAvailable("serve");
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
