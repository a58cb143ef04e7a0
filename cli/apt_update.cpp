/*
 * Builds the two command lines for an APT upgrade after checking the platform and the needed
 * programs through look_path, which lets tests supply their own lookup.
 */
#include "cli/apt_update.h"

#include "lib/format.h"

namespace quelmo::cli {

lib::Result<std::vector<CommandLine>> AptUpdateCommands(std::string_view platform, int euid,
                                                        const LookPathFunc& look_path) {
  // The platform is checked first, so nothing is looked up on any other system.
  if (platform != "linux") {
    return {{}, lib::Error::New("quelmo update currently supports APT-installed Linux only")};
  }
  // apt-get is looked up before dpkg-query, so when both are missing apt-get is the one reported.
  for (const char* program : {"apt-get", "dpkg-query"}) {
    if (lib::Error e = look_path(program).err) {
      return {{}, lib::Errorf("quelmo update needs %s: %w", program, e)};
    }
  }
  CommandLine prefix;
  // sudo is looked up only for a user who is not root. As root, a missing sudo does no harm.
  if (euid != 0) {
    if (lib::Error e = look_path("sudo").err) {
      return {{}, lib::Errorf("quelmo update needs sudo or a root shell: %w", e)};
    }
    // "--" ends sudo's own options, so the apt-get words that follow are passed on as they are.
    prefix = {"sudo", "--"};
  }
  auto line = [&](std::initializer_list<const char*> words) {
    CommandLine out = prefix;
    out.insert(out.end(), words.begin(), words.end());
    return out;
  };
  return {{line({"apt-get", "update"}),
           line({"apt-get", "install", "--only-upgrade", "--assume-yes", "quelmo"})},
          {}};
}

}  // namespace quelmo::cli
