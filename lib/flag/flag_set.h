// A named set of command-line flags. A flag takes one or two leading dashes and
// its value as "-name value" or "-name=value"; a boolean is given bare or as
// "-name=false", never with a separate value. "--" ends the flags, and parsing
// stops at the first argument that is not a flag.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/duration.h"
#include "lib/error.h"
#include "lib/flag/value.h"
#include "lib/io.h"

namespace quelmo::lib::flag {

// The help request: -h, -help, --h or --help on a set that defines no such flag.
const Error& ErrHelp();
// Returned by Parse for a help request once the usage has been written; it
// wraps ErrHelp, and tells the command runner not to write the help again.
const Error& ErrHelpWritten();

enum class ErrorHandling {
  kContinueOnError,  // Parse returns the error
  kExitOnError,      // Parse ends the process: status 0 after help, 2 after any other error
};

// Ends the process for kExitOnError sets. Tests replace it; Parse carries on
// as kContinueOnError would if it returns.
using ExitFunc = std::function<void(int status)>;
// Installs `f` and returns the previous function.
ExitFunc SetExitFunc(ExitFunc f);

struct Flag {
  std::string name;
  std::string usage;
  std::unique_ptr<Value> value;
  std::string def_value;  // the value's text when it was defined
  // The only words the value may be, when it is one of a fixed few (shell
  // completion offers them); empty for free text and for booleans.
  std::vector<std::string> words;
};

// How help shows a flag: the name of its value (the first back-quoted word of
// the help text, else the value's type name) and the help text without any
// back-quotes.
struct UnquotedUsage {
  std::string name;
  std::string usage;
};
UnquotedUsage UnquoteUsage(const Flag& f);

class FlagSet {
 public:
  explicit FlagSet(std::string name, ErrorHandling handling = ErrorHandling::kContinueOnError);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  const std::string& name() const { return name_; }
  ErrorHandling error_handling() const { return handling_; }

  // Where parse errors and the usage go (the process's standard error until set).
  Writer& output() const;
  void SetOutput(Writer& w) { output_ = &w; }
  // Writes the usage text; called after a parse error message and for help requests.
  void SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }

  // Each definition binds a flag to the caller's storage, which is set to the
  // default at once and must outlive the set.
  void StringVar(std::string& p, std::string name, std::string value, std::string usage);
  void BoolVar(bool& p, std::string name, bool value, std::string usage);
  void IntVar(int64_t& p, std::string name, int64_t value, std::string usage);
  void UintVar(uint64_t& p, std::string name, uint64_t value, std::string usage);
  void FloatVar(double& p, std::string name, double value, std::string usage);
  void DurationVar(Duration& p, std::string name, Duration value, std::string usage);
  // A flag of a value type of the caller's own; its current text is the default.
  void Var(std::unique_ptr<Value> value, std::string name, std::string usage);
  // Records the fixed words a defined flag's value is one of.
  void SetWords(std::string_view name, std::vector<std::string> words);

  // Parses flags from the start of `args`; the rest is left in Args(). May be
  // called again: flags given in either call count as set.
  Error Parse(const std::vector<std::string>& args);
  const std::vector<std::string>& Args() const { return args_; }

  // The second pass, for commands that take flags after positional arguments:
  // sorts `args` into flags (with the values of non-boolean ones) and
  // positional arguments, parses the flags, and returns the positional ones in
  // order. A "--" protects everything after it; a parse error comes back as the
  // parser wrote it.
  Result<std::vector<std::string>> Reparse(const std::vector<std::string>& args);

  const Flag* Lookup(std::string_view name) const;
  // Whether the flag was given on the command line, in either pass.
  bool IsSet(std::string_view name) const { return actual_.contains(name); }
  bool HasFlags() const { return !formal_.empty(); }

  // Visits flags in name order: every defined flag, or only those that were set.
  void VisitAll(const std::function<void(const Flag&)>& f) const;
  void Visit(const std::function<void(const Flag&)>& f) const;

 private:
  template <class T>
  void Define(T& p, std::string name, T value, std::string usage);
  // Parses one flag from args_ at next_; false when flag parsing is over.
  bool ParseOne(Error& err);
  Error Fail(std::string message);

  std::string name_;
  ErrorHandling handling_;
  Writer* output_ = nullptr;
  std::function<void()> usage_;
  std::map<std::string, Flag, std::less<>> formal_;
  std::map<std::string, const Flag*, std::less<>> actual_;
  std::vector<std::string> args_;
  size_t next_ = 0;  // the first argument of args_ not parsed yet
};

}  // namespace quelmo::lib::flag
