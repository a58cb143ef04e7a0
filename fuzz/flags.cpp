// The command line over the whole command tree: any arguments select a node
// (or fail with a message) without running its handler, and the flags a
// command takes after its arguments parse as well.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "fuzz/harness.h"

namespace {

using namespace quelmo;

// Whether `part` is `whole` with some elements left out, the rest in order.
bool Subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t i = 0;
  for (const std::string& w : whole) {
    if (i < part.size() && part[i] == w) i++;
  }
  return i == part.size();
}

bool Suffix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() &&
         std::equal(part.begin(), part.end(), whole.end() - static_cast<ptrdiff_t>(part.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One argument per line, as a command line would split them.
  std::vector<std::string> args;
  std::string_view text = fuzz::Text(data, size);
  while (!text.empty() && args.size() < 64) {
    const size_t nl = text.find('\n');
    args.emplace_back(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }

  lib::StringReader in("");
  lib::StringWriter out, err;
  cli::Env e(in, out, err);
  std::unique_ptr<lib::flag::Command> root = e.NewRootCommand();
  auto [selection, perr] = lib::flag::Parse(*root, args);
  if (perr) {
    fuzz::Check(!perr.message().empty(), "a refusal without a message");
    return 0;
  }
  fuzz::Check(selection.node != nullptr, "nothing was selected");
  fuzz::Check(Suffix(selection.args, args), "the arguments left over are not the last ones given");
  fuzz::Check(out.str().empty(), "parsing wrote to standard output", out.str());
  if (selection.node->flags != nullptr) {
    auto [positional, rerr] = selection.node->flags->Reparse(selection.args);
    if (!rerr) {
      fuzz::Check(Subsequence(positional, selection.args),
                  "the positional arguments are not among those given");
    }
  }
  return 0;
}
