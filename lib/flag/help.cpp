/*
 * Renders a command's help page: a description, an always present usage line, the long help, then
 * tables of subcommands and flags. Each part other than usage appears only when it has content.
 * Table rows are joined with tabs and handed to TabWriter through Aligned, so the columns line up.
 */
#include <string_view>

#include "lib/flag/command.h"
#include "lib/tabwriter.h"

namespace quelmo::lib::flag {

namespace {

std::string Aligned(const std::vector<std::string>& rows) {
  StringWriter out;
  TabWriter tw(out);
  // Into a string: neither can fail.
  for (const std::string& row : rows) (void)tw.Write(row);
  (void)tw.Flush();  // likewise
  return out.str();
}

std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

}  // namespace

std::string Help(const Command& c) {
  std::string b;
  if (!c.short_help.empty()) b += "DESCRIPTION\n  " + c.short_help + "\n\n";
  b += "USAGE\n  " + (c.short_usage.empty() ? c.name : c.short_usage) + "\n\n";
  if (!c.long_help.empty()) b += c.long_help + "\n\n";
  if (!c.subcommands.empty()) {
    std::vector<std::string> rows;
    for (const auto& sub : c.subcommands) {
      rows.push_back("  " + sub->name + "\t" + sub->short_help + "\n");
    }
    b += "SUBCOMMANDS\n" + Aligned(rows) + "\n";
  }
  if (c.flags && c.flags->HasFlags()) {
    std::vector<std::string> rows;
    c.flags->VisitAll([&rows](const Flag& f) {
      UnquotedUsage u = UnquoteUsage(f);
      // The shown default is the flag's default text, else the name UnquoteUsage found, else
      // "...", so a row never has an empty placeholder.
      std::string def = f.def_value.empty() ? u.name : f.def_value;
      if (def.empty()) def = "...";
      // Boolean flags show as "-name=default" instead of "-name default", since they take no
      // separate value.
      const char* sep = f.value->IsBoolFlag() ? "=" : " ";
      rows.push_back("  -" + f.name + sep + def + "\t" + u.usage + "\n");
    });
    b += "FLAGS\n" + Aligned(rows) + "\n";
  }
  // Every section ends in a blank line; trimming drops the last one so the page ends in exactly
  // one newline.
  return std::string(TrimSpace(b)) + "\n";
}

}  // namespace quelmo::lib::flag
