// quelmo-docs <directory>: writes the shell completions and the manual page
// made from quelmo's command tree. The build runs it on the build machine.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "buildinfo.h"
#include "cli/cli.h"
#include "cmd/quelmo-docs/generators.h"
#include "lib/io.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quelmo-docs <directory>\n");
    return 2;
  }
  // The default state directory is under the home of whoever runs quelmo;
  // the documentation names it as that reader's own.
  setenv("HOME", "~", 1);
  quelmo::lib::StringReader in("");
  quelmo::lib::StringWriter out, err;
  quelmo::cli::Env e(in, out, err);
  std::vector<quelmo::docs::CommandDoc> tree = quelmo::docs::Describe(*e.NewRootCommand());

  namespace docs = quelmo::docs;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"quelmo.bash", docs::BashCompletion(tree)},
      {"_quelmo", docs::ZshCompletion(tree)},
      {"quelmo.fish", docs::FishCompletion(tree)},
      {"quelmo.ps1", docs::PowerShellCompletion(tree)},
      {"quelmo.1",
       docs::ManPage(tree, quelmo::buildinfo::kCLIVersion, quelmo::buildinfo::kRevisionDate)},
  };
  for (const auto& [name, text] : files) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    if (!f) {
      std::fprintf(stderr, "quelmo-docs: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
