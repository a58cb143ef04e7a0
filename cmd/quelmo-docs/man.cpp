/*
 * Renders quelmo's manual page in roff. ManPage writes the header with the build's date and
 * version, the NAME line from the root's short help, a fixed synopsis, and the root's long help
 * and flags as the description. It then writes one .SS subsection per other node in tree order,
 * and last the fixed exit status, files and environment sections. Flag and Command format the
 * parts each node contributes; every text taken from the tree goes through RoffText.
 */
#include "cmd/quelmo-docs/generators.h"
#include "cmd/quelmo-docs/roff.h"

namespace quelmo::docs {

namespace {

// Defaults that say nothing beyond "unset" are left out, as help leaves them.
bool ShowsDefault(const FlagDoc& f) {
  // For example a default of "0s" or "false" is hidden, while "10s" or "true" is printed.
  return !f.def_value.empty() && f.def_value != "false" && f.def_value != "0" &&
         f.def_value != "0s";
}

std::string Flag(const FlagDoc& f) {
  // .TP starts a tagged paragraph: the line after it is the tag, here the bold flag name and any
  // italic value name, and the following lines are indented under it.
  std::string out = ".TP\n\\fB" + RoffText("--" + f.name) + "\\fR";
  if (f.takes_value && !f.value_name.empty()) out += " \\fI" + RoffText(f.value_name) + "\\fR";
  out += "\n" + RoffText(f.help);
  if (!f.words.empty()) {
    std::string words;
    // The words are joined before escaping, so {"json", "text"} prints as "(one of: json, text)".
    for (const std::string& w : f.words) words += (words.empty() ? "" : ", ") + w;
    out += "\n(one of: " + RoffText(words) + ")";
  }
  if (ShowsDefault(f)) out += "\n(default: " + RoffText(f.def_value) + ")";
  return out + "\n";
}

// Long help keeps the line breaks and indentation it has on the terminal. No
// paragraph macro of its own: right after a section heading one is redundant.
std::string Preformatted(const std::string& text) { return ".nf\n" + RoffText(text) + "\n.fi\n"; }

std::string Command(const CommandDoc& c) {
  // .B with nothing after it sets the next input line, here the usage line, in bold.
  std::string out = ".SS " + RoffText("quelmo " + c.Path()) + "\n.B\n" + RoffText(c.usage) + "\n";
  if (!c.short_help.empty()) out += ".PP\n" + RoffText(c.short_help) + "\n";
  if (!c.long_help.empty()) out += ".PP\n" + Preformatted(c.long_help);
  if (!c.subcommands.empty()) {
    std::string names;
    // Only the names go here; each subcommand gets its own subsection later, since the tree lists
    // every node.
    for (const SubcommandDoc& s : c.subcommands) names += (names.empty() ? "" : ", ") + s.name;
    out += ".PP\nSubcommands: " + RoffText(names) + ".\n";
  }
  if (!c.flags.empty()) out += ".PP\nFlags:\n";
  for (const FlagDoc& f : c.flags) out += Flag(f);
  return out;
}

constexpr char kTrailer[] = R"(.SH "EXIT STATUS"
.TP
0
The command succeeded, or help was asked for (\fB\-h\fR, \fB\-\-help\fR).
.TP
1
The command failed. One line, "quelmo: " and the reason, is written to
standard error; a flag that does not parse is reported with the command's help.
.TP
2
A flag was given to one of the task actions of \fBfile\fR
(\fBpause\fR, \fBresume\fR, \fBretry\fR, \fBcancel\fR, \fBremove\fR), which take none.
.SH FILES
.TP
\fI~/.quelmo\fR
The state directory, the default of every \fB\-\-statedir\fR flag
(on Windows \fI%USERPROFILE%\e.quelmo\fR). When the home directory is unknown,
\fIquelmo\-state\fR in the temporary directory takes its place.
Storing a session creates it, open to its owner only.
.TP
\fI~/.quelmo/session.json\fR
The session file: the account session that \fBlogin\fR and \fBup\fR store, with the node
keys minted for this machine. It holds a bearer token, so it is readable by its owner only
and replaced atomically; \fBlogout\fR deletes it.
.SH ENVIRONMENT
quelmo takes no settings from the environment: the command line says everything, and the
node's own settings live in the daemon.
.TP
.B HOME
Where the default state directory is (\fBUSERPROFILE\fR on Windows).
.TP
.B TMPDIR
The temporary directory, used for the state directory when there is no home directory.
.TP
.BR https_proxy ", " all_proxy ", " no_proxy
On Linux, a proxy the connection to the coordination server goes through (the
local daemon is always reached directly). Windows uses the system's proxy settings.
.TP
.B PATH
Where \fBupdate\fR finds \fBdpkg\-query\fR, \fBapt\-get\fR and \fBsudo\fR.
)";

}  // namespace

std::string ManPage(const std::vector<CommandDoc>& tree, std::string_view version,
                    std::string_view date) {
  // Describe puts the root first, so the tree must be non-empty and its front is the root.
  const CommandDoc& root = tree.front();
  std::string name = root.short_help;
  // A short help of "Share files." gives the NAME line "quelmo \- Share files".
  if (!name.empty() && name.back() == '.') name.pop_back();
  std::string out =
      ".\\\" The manual page of quelmo, made from its command tree when it was built.\n"
      // The date as it is: escaped hyphens would hide it from date parsers.
      ".TH QUELMO 1 \"" +
      std::string(date) + "\" \"quelmo " + RoffText(version) +
      "\" \"User Commands\"\n"
      ".SH NAME\nquelmo \\- " +
      RoffText(name) +
      "\n.SH SYNOPSIS\n.B quelmo\n[\\fB\\-\\-socket\\fR \\fIaddress\\fR]\n"
      "\\fIcommand\\fR [\\fIflags\\fR] [\\fIarguments\\fR]\n"
      ".SH DESCRIPTION\n";
  out += Preformatted(root.long_help);
  if (!root.flags.empty()) out += ".PP\nFlags before the command:\n";
  for (const FlagDoc& f : root.flags) out += Flag(f);
  out +=
      ".SH COMMANDS\nCommand names may be typed in any letter case. Flags take one or two "
      "dashes; a value follows the flag or an \"=\".\n";
  // Index 0 is the root, already written as the description above.
  for (size_t i = 1; i < tree.size(); i++) out += Command(tree[i]);
  return out + kTrailer;
}

}  // namespace quelmo::docs
