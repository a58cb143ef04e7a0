/*
 * Flattens a flag::Command tree into CommandDoc records by depth-first recursion: Add records a
 * node, then recurses into its subcommands in their order, so every parent precedes its children.
 */
#include "cmd/quelmo-docs/tree.h"

namespace quelmo::docs {

namespace {

void Add(const lib::flag::Command& c, std::vector<std::string> path, std::vector<CommandDoc>& out) {
  CommandDoc doc;
  doc.path = path;
  std::string full = "quelmo";
  for (const std::string& word : path) full += " " + word;
  // With no short usage, the usage line is built from the path under the root, e.g. "quelmo file
  // cp".
  doc.usage = c.short_usage.empty() ? full : c.short_usage;
  doc.short_help = c.short_help;
  doc.long_help = c.long_help;
  for (const auto& sub : c.subcommands) doc.subcommands.push_back({sub->name, sub->short_help});
  if (c.flags) {
    c.flags->VisitAll([&doc](const lib::flag::Flag& f) {
      lib::flag::UnquotedUsage u = lib::flag::UnquoteUsage(f);
      // takes_value is the inverse of IsBoolFlag; the value name and help come from UnquoteUsage.
      doc.flags.push_back({f.name, !f.value->IsBoolFlag(), u.name, f.def_value, u.usage, f.words});
    });
  }
  out.push_back(std::move(doc));
  for (const auto& sub : c.subcommands) {
    std::vector<std::string> child = path;
    child.push_back(sub->name);
    Add(*sub, std::move(child), out);
  }
}

}  // namespace

std::string CommandDoc::Path() const {
  std::string p;
  for (const std::string& word : path) p += (p.empty() ? "" : " ") + word;
  return p;
}

std::vector<CommandDoc> Describe(const lib::flag::Command& root) {
  std::vector<CommandDoc> out;
  Add(root, {}, out);
  return out;
}

}  // namespace quelmo::docs
