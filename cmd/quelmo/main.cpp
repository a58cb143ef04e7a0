// The quelmo program: runs one command and exits with its status.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "lib/context.h"
#include "lib/sys/console.h"

namespace {

int run(std::vector<std::string> args) {
  if (!args.empty()) args.erase(args.begin());  // the program name
  namespace sys = quelmo::lib::sys;
  return quelmo::cli::RunWithStdin(quelmo::lib::Context::Background(), args, sys::Stdin(),
                                   sys::Stdout(), sys::Stderr());
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(quelmo::lib::sys::ArgsFromWide(argc, argv)); }
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
