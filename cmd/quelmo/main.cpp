// The quelmo program: runs one command and exits with its status.
#include <new>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "lib/context.h"
#include "lib/sys/console.h"

namespace {

int run(std::vector<std::string> args) {
  if (!args.empty()) args.erase(args.begin());  // the program name
  namespace sys = quelmo::lib::sys;
  try {
    return quelmo::cli::RunWithStdin(quelmo::lib::Context::Background(), args, sys::Stdin(),
                                     sys::Stdout(), sys::Stderr());
  } catch (const std::bad_alloc&) {
    // An answer too large for the memory there is ends the command like any other failure.
    // The status says it too, should this line not get out.
    (void)sys::Stderr().Write("quelmo: out of memory\n");
    return 1;
  }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(quelmo::lib::sys::ArgsFromWide(argc, argv)); }
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
