// The command-line frame: the per-invocation context every handler keeps, the
// entry that runs one command, and the helpers shared by all commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ipn/ipnserver/client.h"
#include "lib/context.h"
#include "lib/error.h"
#include "lib/flag/command.h"
#include "lib/flag/flag_set.h"
#include "lib/format.h"
#include "lib/io.h"
#include "lib/json/codec.h"
#include "lib/sys/resolve.h"

namespace quelmo::cli {

// The daemon address used when no --socket is given.
inline constexpr char kDefaultSocket[] = "127.0.0.1:41112";

// The per-invocation context: one per process, kept by every handler.
class Env {
 public:
  Env(lib::Reader& in, lib::Writer& out, lib::Writer& err) : Stdin(in), Stdout(out), Stderr(err) {}
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // The C library defines stdin, stdout and stderr as macros, hence the capitals.
  lib::Reader& Stdin;
  lib::Writer& Stdout;
  lib::Writer& Stderr;                       // help, flag messages and the final error line
  std::string root_socket;                   // the root's --socket value
  lib::flag::FlagSet* root_flags = nullptr;  // to ask whether --socket came before the command

  // Host name lookups: the system resolver, or a stand-in a test puts in its place.
  using LookupFunc = std::function<lib::Result<std::vector<std::string>>(const lib::Context&,
                                                                         std::string_view host)>;
  LookupFunc lookup_host = lib::sys::LookupHost;

  // Formatted text to Stdout, every string argument escaped (lib::Textf).
  template <class... A>
  void Printf(std::string_view format, const A&... args) {
    (void)Stdout.Write(lib::Textf(format, args...));  // a closed output has no one to tell
  }

  // The value as indented JSON (HTML-special characters escaped) and a line break.
  template <class T>
  lib::Error PrintJSON(const T& value) {
    lib::json::Writer w({.escape_html = true, .indent = "  ", .sink = &Stdout});
    lib::json::Encode(w, value);
    return w.Flush("\n");
  }

  // The local API client for a daemon address.
  lib::Result<ipnserver::Client> DaemonClient(std::string_view socket) const;

  // The daemon address a command uses: its own --socket if given, else the
  // root's if given, else its own default.
  std::string SocketPath(const lib::flag::FlagSet& fs, const std::string& socket) const;

  // Adds --socket to a flag set, bound to `socket`.
  static void AddSocketFlag(lib::flag::FlagSet& fs, std::string& socket);

  // A flag set named after the command path, reporting to Stderr.
  std::shared_ptr<lib::flag::FlagSet> NewFlagSet(std::string name) const;

  // The root command with its 25 subcommands; records root_flags and root_socket.
  std::unique_ptr<lib::flag::Command> NewRootCommand();
};

// Runs one command line (arguments without the program name) and returns the
// exit status.
int RunWithStdin(const lib::Context& ctx, const std::vector<std::string>& args, lib::Reader& in,
                 lib::Writer& out, lib::Writer& err);

// The same with an env the caller made, so that a test can put stand-ins (a
// resolver) into it first.
int RunWithEnv(const lib::Context& ctx, Env& e, const std::vector<std::string>& args);

// Selects and runs a node of the tree: 0 on success or a help request, 1 with
// "quelmo: <error>" on the error writer otherwise.
int RunCommandTree(const lib::Context& ctx, lib::flag::Command& root,
                   const std::vector<std::string>& args, lib::Writer& errw);

lib::Error UnknownCommand(std::string_view arg);

// The machine's host name, trimmed; "unknown-host" when unreadable or empty.
std::string Hostname();

// True only for an open file of the process that is an interactive console.
bool IsTerminal(const lib::Reader& r);

}  // namespace quelmo::cli
