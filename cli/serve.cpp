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

}  // namespace

CommandPtr newCertCommand(env& e) {
  auto fs = e.newFlagSet("quelmo cert");
  e.addSocketFlag(*fs);
  fs->String("cert-file", "", "write the certificate chain to this `file` (default <name>.crt)");
  fs->String("key-file", "", "write the private key to this `file` (default <name>.key)");
  return newCommand("cert", "quelmo cert [--cert-file=f] [--key-file=f]",
                    "Get an HTTPS certificate for this machine's RidavIZE name.", certLongHelp(),
                    fs, notAvailable("cert"));
}

CommandPtr newServeCommand(env& e) {
  auto fs = e.newFlagSet("quelmo serve");
  e.addSocketFlag(*fs);
  fs->String("name", "", "a `label` for the service directory, e.g. 相册");
  return newCommand(
      "serve",
      "quelmo serve https:<port> <local URL> | quelmo serve off <port> | quelmo serve status",
      "Publish a local web service over HTTPS inside your Quelmo network.", kServeLongHelp, fs,
      notAvailable("serve"));
}

}  // namespace quelmo::cli
