// A named set of command-line flags parsed the way Go programs parse them:
// one or two leading dashes, "-name value" or "-name=value", bare booleans,
// "--" ending the flags, parsing stopping at the first non-flag argument.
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
};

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

  // Each definition returns the flag's storage, valid as long as the set lives.
  std::string& String(std::string name, std::string value, std::string usage);
  bool& Bool(std::string name, bool value, std::string usage);
  int64_t& Int(std::string name, int64_t value, std::string usage);
  uint64_t& Uint(std::string name, uint64_t value, std::string usage);
  double& Float(std::string name, double value, std::string usage);
  Duration& DurationFlag(std::string name, Duration value, std::string usage);
  // A flag of a value type of the caller's own; its current text is the default.
  void Var(std::unique_ptr<Value> value, std::string name, std::string usage);

  // Parses flags from the start of `args`; the rest is left in Args(). May be
  // called again: flags given in either call count as set.
  Error Parse(const std::vector<std::string>& args);
  const std::vector<std::string>& Args() const { return args_; }

  const Flag* Lookup(std::string_view name) const;
  bool HasFlags() const { return !formal_.empty(); }

  // Visits flags in name order: every defined flag, or only those that were set.
  void VisitAll(const std::function<void(const Flag&)>& f) const;
  void Visit(const std::function<void(const Flag&)>& f) const;

 private:
  template <class T>
  T& Define(std::string name, T value, std::string usage);
  // Parses one flag from args_; false when flag parsing is over.
  bool ParseOne(Error& err);
  Error Fail(std::string message);

  std::string name_;
  ErrorHandling handling_;
  Writer* output_ = nullptr;
  std::function<void()> usage_;
  std::map<std::string, Flag, std::less<>> formal_;
  std::map<std::string, const Flag*, std::less<>> actual_;
  std::vector<std::string> args_;
};

}  // namespace quelmo::lib::flag
