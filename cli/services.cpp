/*
 * Implements the `quelmo services` command. It reads the stored session from the state directory
 * and builds an accounts client from its control URL and token. It then fetches the services and
 * prints them as JSON or as an aligned table. NewServicesCommand binds the flags into a shared
 * ServicesOptions that RunServices reads later, so flag parsing has to finish before the run.
 */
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

struct ServicesOptions {
  std::string state_dir;
  bool json = false;
};

lib::Error RunServices(Env& e, const lib::Context& ctx, const ServicesOptions& o,
                       const std::vector<std::string>&) {
  auto [session, load_err] = state::LoadSession(o.state_dir);
  // A missing session becomes a hint to log in; any other load error passes through unchanged.
  if (load_err.Is(accounts::ErrNotLoggedIn())) {
    return lib::Error::New("not logged in: run `quelmo login` first");
  }
  if (load_err) return load_err;
  auto [client, client_err] = accounts::New(session.ControlURL, session.Token);
  if (client_err) return client_err;
  auto [services, err] = client.Services(ctx);
  if (err) return err;
  if (o.json) return e.PrintJSON(services);
  if (services.empty()) e.Printf("no services you can reach yet\n");
  // Each row pads the name to 16 columns, the device to 14 and the state to 7; for example "wiki"
  // is followed by 12 spaces, and shared services get a suffix after the URL.
  for (const accounts::Service& s : services) {
    e.Printf("%-16s %-14s %-7s %s%s\n", s.Name, s.Device, s.Online ? "online" : "offline", s.URL,
             s.Shared ? " (shared)" : "");
  }
  return {};
}

}  // namespace

CommandPtr NewServicesCommand(Env& e) {
  auto o = std::make_shared<ServicesOptions>();
  auto fs = e.NewFlagSet("quelmo services");
  fs->StringVar(o->state_dir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the stored session is read from here");
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the directory"));
  return NewCommand(e,
                    {.name = "services",
                     .usage = "quelmo services [--json]",
                     .short_help = "List the services in your network that your devices may open.",
                     .long_help = kServicesLongHelp,
                     .flags_after_args = true},
                    fs, o, RunServices);
}

}  // namespace quelmo::cli
