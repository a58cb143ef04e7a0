#include "lib/flag/flag_set.h"

#include <cstdio>
#include <cstdlib>

#include "lib/format.h"
#include "lib/sys/console.h"

namespace quelmo::lib::flag {

const Error& ErrHelp() {
  static const Error e = Error::New("flag: help requested");
  return e;
}

const Error& ErrHelpWritten() {
  static const Error e = Error::Wrap("flag: help requested", ErrHelp());
  return e;
}

namespace {

ExitFunc& CurrentExit() {
  static ExitFunc f = [](int status) {
    std::fflush(nullptr);
    std::exit(status);
  };
  return f;
}

}  // namespace

ExitFunc SetExitFunc(ExitFunc f) {
  ExitFunc old = std::move(CurrentExit());
  CurrentExit() = std::move(f);
  return old;
}

FlagSet::FlagSet(std::string name, ErrorHandling handling)
    : name_(std::move(name)), handling_(handling) {}

Writer& FlagSet::output() const { return output_ != nullptr ? *output_ : sys::Stderr(); }

template <class T>
T& FlagSet::Define(std::string name, T value, std::string usage) {
  auto v = std::make_unique<TypedValue<T>>(std::move(value));
  T& storage = v->get();
  Var(std::move(v), std::move(name), std::move(usage));
  return storage;
}

void FlagSet::Var(std::unique_ptr<Value> value, std::string name, std::string usage) {
  std::string def = value->String();
  Flag f{name, std::move(usage), std::move(value), std::move(def)};
  // Redefining a flag is a programming error; the later definition wins.
  formal_.insert_or_assign(std::move(name), std::move(f));
}

std::string& FlagSet::String(std::string name, std::string value, std::string usage) {
  return Define(std::move(name), std::move(value), std::move(usage));
}
bool& FlagSet::Bool(std::string name, bool value, std::string usage) {
  return Define(std::move(name), value, std::move(usage));
}
int64_t& FlagSet::Int(std::string name, int64_t value, std::string usage) {
  return Define(std::move(name), value, std::move(usage));
}
uint64_t& FlagSet::Uint(std::string name, uint64_t value, std::string usage) {
  return Define(std::move(name), value, std::move(usage));
}
double& FlagSet::Float(std::string name, double value, std::string usage) {
  return Define(std::move(name), value, std::move(usage));
}
Duration& FlagSet::DurationFlag(std::string name, Duration value, std::string usage) {
  return Define(std::move(name), value, std::move(usage));
}

const Flag* FlagSet::Lookup(std::string_view name) const {
  auto it = formal_.find(name);
  return it == formal_.end() ? nullptr : &it->second;
}

void FlagSet::VisitAll(const std::function<void(const Flag&)>& f) const {
  for (const auto& [name, flag] : formal_) f(flag);
}

void FlagSet::Visit(const std::function<void(const Flag&)>& f) const {
  for (const auto& [name, flag] : actual_) f(*flag);
}

Error FlagSet::Fail(std::string message) {
  (void)output().Write(message + "\n");
  if (usage_) usage_();
  return Error::New(std::move(message));
}

Error FlagSet::Parse(const std::vector<std::string>& args) {
  args_ = args;
  Error err;
  while (ParseOne(err)) {
  }
  if (!err || handling_ == ErrorHandling::kContinueOnError) return err;
  CurrentExit()(err.Is(ErrHelp()) ? 0 : 2);
  return err;
}

bool FlagSet::ParseOne(Error& err) {
  if (args_.empty()) return false;
  const std::string s = args_.front();
  if (s.size() < 2 || s[0] != '-') return false;
  size_t dashes = 1;
  if (s[1] == '-') {
    dashes++;
    if (s.size() == 2) {  // "--" ends the flags and is consumed
      args_.erase(args_.begin());
      return false;
    }
  }
  std::string name = s.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    err = Fail(Sprintf("bad flag syntax: %s", s));
    return false;
  }
  args_.erase(args_.begin());

  bool has_value = false;
  std::string value;
  if (size_t eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    has_value = true;
    name.resize(eq);
  }

  auto it = formal_.find(name);
  if (it == formal_.end()) {
    if (name == "help" || name == "h") {
      if (usage_) usage_();
      err = ErrHelpWritten();
      return false;
    }
    err = Fail(Sprintf("flag provided but not defined: -%s", name));
    return false;
  }
  Flag& flag = it->second;

  if (flag.value->IsBoolFlag()) {
    if (has_value) {
      if (Error e = flag.value->Set(value)) {
        err = Fail(Sprintf("invalid boolean value %q for -%s: %v", value, name, e));
        return false;
      }
    } else if (Error e = flag.value->Set("true")) {
      err = Fail(Sprintf("invalid boolean flag %s: %v", name, e));
      return false;
    }
  } else {
    if (!has_value && !args_.empty()) {
      has_value = true;
      value = args_.front();
      args_.erase(args_.begin());
    }
    if (!has_value) {
      err = Fail(Sprintf("flag needs an argument: -%s", name));
      return false;
    }
    if (Error e = flag.value->Set(value)) {
      err = Fail(Sprintf("invalid value %q for flag -%s: %v", value, name, e));
      return false;
    }
  }
  actual_[flag.name] = &flag;
  return true;
}

}  // namespace quelmo::lib::flag
