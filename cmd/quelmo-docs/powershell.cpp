/*
 * Builds the PowerShell completion script. It starts with a UTF-8 byte order mark, then one
 * Register-ArgumentCompleter script block. That block first defines $tree, a table keyed by
 * command path whose entries hold ordered Commands (name to help) and Flags (name to Value, Words
 * and Help), then runs the fixed driver over it. The driver walks the command elements that end
 * before the cursor to find the path and any value flag still waiting for its value. It then emits
 * a CompletionResult for each offer that starts with the word being completed.
 */
#include "cmd/quelmo-docs/generators.h"

namespace quelmo::docs {

namespace {

// `s` in PowerShell's single quotes. PowerShell also takes the typographic
// single quotes as quote marks, so each is doubled like the plain one.
std::string PsQuote(std::string_view s) {
  std::string out = "'";
  for (size_t i = 0; i < s.size();) {
    // U+2018 to U+201B are E2 80 98 to E2 80 9B.
    const bool typographic = s.substr(i, 2) == "\xE2\x80" && i + 2 < s.size() &&
                             s[i + 2] >= '\x98' && s[i + 2] <= '\x9B';
    const std::string_view ch = s.substr(i, typographic ? 3 : 1);
    out += ch;
    if (typographic || ch == "'") out += ch;
    i += ch.size();
  }
  return out + "'";
}

std::string Array(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + PsQuote(w);
  // {"a", "b"} gives @('a', 'b') and an empty list gives @().
  return "@(" + out + ")";
}

// The same walk as the other shells' completions, over the parsed command
// line's elements before the cursor.
constexpr char kDriver[] = R"(
    $at = ''
    $descend = $true
    $pending = $null
    $before = @($commandAst.CommandElements | Select-Object -Skip 1 |
        Where-Object { $_.Extent.EndOffset -lt $cursorPosition })
    foreach ($element in $before) {
        $word = $element.Extent.Text
        if ($pending) { $pending = $null; continue }
        if ($word -eq '--') { continue }
        if ($word -like '-?*') {
            $name = $word -replace '^--?', ''
            if (-not $name.Contains('=')) {
                $flag = $tree[$at].Flags[$name]
                if ($flag -and $flag.Value) { $pending = $flag }
            }
            continue
        }
        if ($descend -and $tree[$at].Commands.Contains($word.ToLowerInvariant())) {
            $at = ($at + ' ' + $word.ToLowerInvariant()).Trim()
            continue
        }
        $descend = $false
    }
    $node = $tree[$at]
    $offers = @()
    $prefix = ''
    $current = $wordToComplete
    if ($current -match '^(--?([^=]+)=)(.*)$') {
        $prefix = $Matches[1]
        $current = $Matches[3]
        $pending = $node.Flags[$Matches[2]]
        if ($pending -and -not $pending.Value) { $pending = @{ Words = @('true', 'false') } }
        if (-not $pending) { $pending = @{ Words = @() } }
    }
    if ($pending) {
        foreach ($w in $pending.Words) { $offers += , @($w, $w) }
    } elseif ($current -like '-*') {
        $dashes = if ($current -eq '-' -or $current -like '--*') { '--' } else { '-' }
        foreach ($name in $node.Flags.Keys) { $offers += , @($dashes + $name, $node.Flags[$name].Help) }
    } elseif ($descend) {
        foreach ($name in $node.Commands.Keys) { $offers += , @($name, $node.Commands[$name]) }
    }
    foreach ($offer in $offers) {
        if ($offer[0] -like ($current + '*')) {
            $tip = if ($offer[1]) { $offer[1] } else { $offer[0] }
            [System.Management.Automation.CompletionResult]::new(
                $prefix + $offer[0], $offer[0], 'ParameterValue', $tip)
        }
    }
}
)";

}  // namespace

std::string PowerShellCompletion(const std::vector<CommandDoc>& tree) {
  std::string table = "    $tree = @{\n";
  for (const CommandDoc& c : tree) {
    table += "        " + PsQuote(c.Path()) + " = @{\n            Commands = [ordered]@{";
    for (const SubcommandDoc& s : c.subcommands) {
      table += "\n                " + PsQuote(s.name) + " = " + PsQuote(s.help);
    }
    // An empty table closes on the same line as {}, otherwise on a line of its own.
    table += (c.subcommands.empty() ? "" : "\n            ") + std::string("}\n");
    table += "            Flags = [ordered]@{";
    for (const FlagDoc& f : c.flags) {
      // Value becomes the PowerShell literal $true or $false.
      table += "\n                " + PsQuote(f.name) + " = @{ Value = $" +
               (f.takes_value ? "true" : "false") + "; Words = " + Array(f.words) +
               "; Help = " + PsQuote(f.help) + " }";
    }
    table += (c.flags.empty() ? "" : "\n            ") + std::string("}\n        }\n");
  }
  table += "    }\n";
  // Windows PowerShell reads a script without a byte order mark in the ANSI code
  // page, where bytes of the Chinese help texts are quote marks.
  return "\xEF\xBB\xBF# PowerShell completion for quelmo, made from its command tree when it was "
         "built.\n"
         "# Dot-source it from the profile: . ./quelmo.ps1\n\n"
         "Register-ArgumentCompleter -Native -CommandName quelmo, quelmo.exe -ScriptBlock {\n"
         "    param($wordToComplete, $commandAst, $cursorPosition)\n" +
         table + kDriver;
}

}  // namespace quelmo::docs
