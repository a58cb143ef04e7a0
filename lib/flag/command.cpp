#include "lib/flag/command.h"

#include <string_view>

#include "lib/utf8.h"

namespace quelmo::lib::flag {

namespace {

// Letter case is ignored as Unicode simple folding does; besides ASCII, only
// U+017F (long s) and U+212A (Kelvin sign) fold onto ASCII letters.
char32_t Fold(char32_t r) {
  if (r >= 'A' && r <= 'Z') return r - 'A' + 'a';
  if (r == 0x017F) return 's';
  if (r == 0x212A) return 'k';
  return r;
}

bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    DecodedRune ra = DecodeRune(a);
    DecodedRune rb = DecodeRune(b);
    if (Fold(ra.rune) != Fold(rb.rune)) return false;
    a.remove_prefix(ra.size);
    b.remove_prefix(rb.size);
  }
  return a.empty() && b.empty();
}

// The help goes out with one extra line break after the text. It was asked
// for; a closed output has no one to tell.
void WriteHelp(const Command& c) { (void)c.flags->output().Write(Help(c) + "\n"); }

}  // namespace

Result<Selection> Parse(Command& root, const std::vector<std::string>& args) {
  Command* node = &root;
  std::vector<std::string> rest = args;
  Writer* parent_output = nullptr;
  for (;;) {
    if (!node->flags) {
      node->flags = std::make_shared<FlagSet>(node->name, ErrorHandling::kExitOnError);
      if (parent_output != nullptr) node->flags->SetOutput(*parent_output);
    }
    node->flags->SetUsage([node] { WriteHelp(*node); });
    if (Error err = node->flags->Parse(rest)) return {{}, err};
    rest = node->flags->Args();
    parent_output = &node->flags->output();

    Command* next = nullptr;
    if (!rest.empty()) {
      for (const auto& sub : node->subcommands) {
        if (EqualFold(rest.front(), sub->name)) {
          next = sub.get();
          break;
        }
      }
    }
    if (next == nullptr) return {{node, std::move(rest)}, {}};
    rest.erase(rest.begin());
    node = next;
  }
}

Error Run(const Context& ctx, const Selection& selection) {
  Error err = selection.node->exec(ctx, selection.args);
  if (err.Is(ErrHelp()) && !err.Is(ErrHelpWritten())) WriteHelp(*selection.node);
  return err;
}

}  // namespace quelmo::lib::flag
