#include "cli/commands.h"
#include "cli/display.h"
#include "control/accounts/accounts.h"
#include "ipn/state/default_dir.h"
#include "ipn/state/session.h"

namespace quelmo::cli {

namespace {

constexpr char kServicesLongHelp[] =
    "The list joins the shortcuts administrators keep on devices with the HTTPS\n"
    "services devices publish with \"quelmo serve\", and keeps only what the access\n"
    "policy lets one of your devices reach.";

struct servicesOptions {
  std::string stateDir;
  bool json = false;
};

lib::Error runServices(env& e, const lib::Context& ctx, const servicesOptions& o,
                       const std::vector<std::string>&) {
  auto [session, load_err] = state::LoadSession(o.stateDir);
  if (load_err.Is(accounts::ErrNotLoggedIn())) {
    return lib::Error::New("not logged in: run `quelmo login` first");
  }
  if (load_err) return load_err;
  auto [client, client_err] = accounts::New(session.ControlURL, session.Token);
  if (client_err) return client_err;
  auto [services, err] = client.Services(ctx);
  if (err) return err;
  if (o.json) return e.printJSON(services);
  if (services.empty()) e.printf("no services you can reach yet\n");
  for (const accounts::Service& s : services) {
    e.printf("%-16s %-14s %-7s %s%s\n", s.Name, s.Device, s.Online ? "online" : "offline", s.URL,
             s.Shared ? " (shared)" : "");
  }
  return {};
}

}  // namespace

CommandPtr newServicesCommand(env& e) {
  auto o = std::make_shared<servicesOptions>();
  auto fs = e.newFlagSet("quelmo services");
  fs->StringVar(o->stateDir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the stored session is read from here");
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("the directory"));
  return newCommand(e,
                    {.name = "services",
                     .usage = "quelmo services [--json]",
                     .shortHelp = "List the services in your network that your devices may open.",
                     .longHelp = kServicesLongHelp,
                     .flagsAfterArgs = true},
                    fs, o, runServices);
}

}  // namespace quelmo::cli
