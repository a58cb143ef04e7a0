#include "cli/accounts.h"

#include "cli/commands.h"
#include "cli/display.h"
#include "control/accounts/accounts.h"
#include "ipn/state/default_dir.h"
#include "ipn/state/session.h"
#include "lib/format.h"
#include "lib/strings.h"

namespace quelmo::cli {

namespace {

constexpr char kInviteLongHelp[] =
    "Invite mints an invitation code with the stored session and prints it ready to\n"
    "send to a person, together with the exact command they should run.\n"
    "\n"
    "The default is a single use, and that is deliberate: an invitation that is\n"
    "accidentally too limited is a small annoyance, while one that is accidentally\n"
    "unlimited is an open door into your ovrelnet. Unlimited needs both an explicit\n"
    "--unlimited and the absence of --uses.\n"
    "\n"
    "EXAMPLES\n"
    "  # One person, one use, valid for a day.\n"
    "  quelmo invite --note=\"for bob\" --expires=24h\n"
    "\n"
    "  # A code for a team onboarding session.\n"
    "  quelmo invite --uses=5 --expires=8h\n"
    "\n"
    "  # An open code, explicitly.\n"
    "  quelmo invite --unlimited --note=\"company onboarding\"";

}  // namespace

lib::Error RunInvite(Env& e, const lib::Context& ctx, const InviteOptions& o,
                     const std::vector<std::string>& args) {
  if (o.uses < 0) {
    return lib::Errorf("--uses must not be negative, got %d; use --unlimited for an unlimited code",
                       o.uses);
  }
  // --uses=0 counts as given: an explicit number and --unlimited cannot both be meant.
  if (o.unlimited && o.flags->IsSet("uses")) {
    return lib::Error::New("--unlimited and --uses contradict each other: pick one");
  }
  if (o.expires < lib::Duration(0)) {
    return lib::Errorf("--expires must not be negative, got %s", lib::FormatDuration(o.expires));
  }
  const int64_t max_uses = o.unlimited ? -1 : o.uses;

  auto [session, err] = state::LoadSession(o.state_dir);
  if (err.Is(accounts::ErrNotLoggedIn())) {
    return lib::Error::New(
        "not logged in: run `quelmo login --control-url=https://your-control-server "
        "--username=<you>` first");
  }
  if (err) return err;
  auto [client, cerr] = accounts::New(session.ControlURL, session.Token);
  if (cerr) return cerr;
  auto [invite, ierr] = client.CreateInvite(ctx, o.note, max_uses, o.expires);
  if (ierr) {
    const accounts::APIError* api = ierr.As<accounts::APIError>();
    if (api != nullptr && api->Status == 401) {
      return lib::Errorf(
          "the stored session for %s is no longer valid (%v); run `quelmo login` again",
          session.ControlURL, ierr);
    }
    return ierr;
  }
  if (lib::TrimSpace(invite.Code).empty()) {
    return lib::Error::New("the server returned no invitation code");
  }
  if (o.json) return e.PrintJSON(InviteResult{invite, session.ControlURL, o.expires});
  PrintInviteResult(e, invite, session.ControlURL, max_uses, o.unlimited);
  return {};
}

void PrintInviteResult(Env& e, const accounts::Invite& invite, std::string_view url,
                       int64_t max_uses, bool unlimited) {
  e.Printf("Invitation code: %s\n\n", invite.Code);
  e.Printf("Send this to them; it can be used %s.\n", UsesLabel(max_uses, unlimited));
  if (!invite.Expires.IsZero()) e.Printf("It expires %s.\n", invite.Expires.FormatRFC3339());
  if (!invite.Note.empty()) e.Printf("Note: %s\n", invite.Note);
  e.Printf("\nThey run:\n\n");
  e.Printf("  quelmo login --control-url=%s --register --username=<their-name> --invite=%s\n", url,
           invite.Code);
  e.Printf("  quelmo up\n");
}

std::string UsesLabel(int64_t max_uses, bool unlimited) {
  if (unlimited) return "any number of times (unlimited)";
  if (max_uses < 2) return "once";
  return lib::Textf("%d times", max_uses);
}

CommandPtr NewInviteCommand(Env& e) {
  auto o = std::make_shared<InviteOptions>();
  auto fs = e.NewFlagSet("quelmo invite");
  fs->StringVar(o->note, "note", "",
                "`text` to remember who the invitation is for, e.g. \"for bob's laptop\"");
  fs->IntVar(o->uses, "uses", 0,
             "how many people may use the code; 0 means a single use, which is the default");
  fs->BoolVar(o->unlimited, "unlimited", false,
              "let anyone use the code any number of times (required to make an unlimited "
              "invitation)");
  fs->DurationVar(o->expires, "expires", lib::Duration(0),
                  "how long the code stays valid, e.g. 24h; 0 means it does not expire (the "
                  "server's own limits may still apply)");
  fs->StringVar(o->state_dir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the stored session is read from here");
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the invitation"));
  return NewCommand(e,
                    {.name = "invite",
                     .usage = "quelmo invite [flags]",
                     .short_help = "Create an invitation code for someone new.",
                     .long_help = kInviteLongHelp,
                     .args = ArgRule::None()},
                    fs, o, RunInvite);
}

}  // namespace quelmo::cli
