#include "cli/commands.h"
#include "cli/format.h"
#include "ipn/state/default_dir.h"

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

struct inviteOptions {
  std::string note;
  int64_t uses = 0;
  bool unlimited = false;
  lib::Duration expires{};
  std::string stateDir;
  bool json = false;
  const lib::flag::FlagSet* flags = nullptr;
};

lib::Error runInvite(env& e, const lib::Context& ctx, const inviteOptions& o,
                     const std::vector<std::string>& args) {
  return notAvailable("invite");
}

}  // namespace

CommandPtr newInviteCommand(env& e) {
  auto o = std::make_shared<inviteOptions>();
  auto fs = e.newFlagSet("quelmo invite");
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
  fs->StringVar(o->stateDir, "statedir", state::DefaultDir(),
                "`directory` holding this node's state; the stored session is read from here");
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("the invitation"));
  return newCommand(e,
                    {.name = "invite",
                     .usage = "quelmo invite [flags]",
                     .shortHelp = "Create an invitation code for someone new.",
                     .longHelp = kInviteLongHelp},
                    fs, o, runInvite);
}

}  // namespace quelmo::cli
