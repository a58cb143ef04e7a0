/*
 * FlagSet binds each definition to caller storage in formal_, keyed by name. Parse copies the
 * arguments into args_ and calls ParseOne until it returns false, with next_ as the cursor, and
 * records each flag given in actual_. Each error goes through Fail, which writes the message and
 * then the usage. At the end the consumed arguments are dropped in one erase, and exit-on-error
 * sets call the current exit function. Reparse sorts a mixed list and feeds only the flags back to
 * Parse.
 */
#include "lib/flag/flag_set.h"

#include <cstdio>
#include <cstdlib>

#include "lib/format.h"
#include "lib/sys/console.h"

namespace quelmo::lib::flag {

// A function-local static gives every caller the same Error object, and Is compares by identity.
const Error& ErrHelp() {
  static const Error e = Error::New("flag: help requested");
  return e;
}

const Error& ErrHelpWritten() {
  // It wraps ErrHelp so that Is(ErrHelp()) still holds, yet it has an identity of its own that Run
  // can test.
  static const Error e = Error::Wrap("flag: help requested", ErrHelp());
  return e;
}

namespace {

ExitFunc& CurrentExit() {
  // The default flushes all stdio streams before exiting so that buffered help or messages are not
  // lost.
  static ExitFunc f = [](int status) {
    std::fflush(nullptr);
    std::exit(status);
  };
  return f;
}

}  // namespace

ExitFunc SetExitFunc(ExitFunc f) {
  // The current function is moved out before the new one is installed, so the caller can restore
  // it later.
  ExitFunc old = std::move(CurrentExit());
  CurrentExit() = std::move(f);
  return old;
}

FlagSet::FlagSet(std::string name, ErrorHandling handling)
    : name_(std::move(name)), handling_(handling) {}

Writer& FlagSet::output() const { return output_ != nullptr ? *output_ : sys::Stderr(); }

template <class T>
void FlagSet::Define(T& p, std::string name, T value, std::string usage) {
  // The storage is set before Var reads String(), so def_value records the default.
  p = std::move(value);
  Var(std::make_unique<BoundValue<T>>(p), std::move(name), std::move(usage));
}

void FlagSet::Var(std::unique_ptr<Value> value, std::string name, std::string usage) {
  std::string def = value->String();
  Flag f{name, std::move(usage), std::move(value), std::move(def), {}};
  // Redefining a flag is a programming error; the later definition wins.
  formal_.insert_or_assign(std::move(name), std::move(f));
}

void FlagSet::SetWords(std::string_view name, std::vector<std::string> words) {
  // An undefined name is ignored.
  auto it = formal_.find(name);
  if (it != formal_.end()) it->second.words = std::move(words);
}

// Later back-quotes only mark words, so none of them is shown.
UnquotedUsage UnquoteUsage(const Flag& f) {
  const std::string& u = f.usage;
  std::string name(f.value->TypeName());
  // For example, "the `label` to use, not `this`" gives the name label and the usage "the label to
  // use, not this". With only one back-quote the type name stays, though the back-quote is still
  // erased.
  size_t i = u.find('`');
  if (i != std::string::npos) {
    size_t j = u.find('`', i + 1);
    if (j != std::string::npos) name = u.substr(i + 1, j - i - 1);
  }
  std::string usage = u;
  std::erase(usage, '`');
  return {name, usage};
}

void FlagSet::StringVar(std::string& p, std::string name, std::string value, std::string usage) {
  Define(p, std::move(name), std::move(value), std::move(usage));
}
void FlagSet::BoolVar(bool& p, std::string name, bool value, std::string usage) {
  Define(p, std::move(name), value, std::move(usage));
}
void FlagSet::IntVar(int64_t& p, std::string name, int64_t value, std::string usage) {
  Define(p, std::move(name), value, std::move(usage));
}
void FlagSet::UintVar(uint64_t& p, std::string name, uint64_t value, std::string usage) {
  Define(p, std::move(name), value, std::move(usage));
}
void FlagSet::FloatVar(double& p, std::string name, double value, std::string usage) {
  Define(p, std::move(name), value, std::move(usage));
}
void FlagSet::DurationVar(Duration& p, std::string name, Duration value, std::string usage) {
  Define(p, std::move(name), value, std::move(usage));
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

// The message goes out with a line break and is followed by the usage; the returned error holds
// the message without the line break.
Error FlagSet::Fail(std::string message) {
  (void)output().Write(message + "\n");  // the caller gets the error as well
  if (usage_) usage_();
  return Error::New(std::move(message));
}

Error FlagSet::Parse(const std::vector<std::string>& args) {
  // args_ is replaced on each call while actual_ is kept, so flags set in earlier calls still
  // count.
  args_ = args;
  next_ = 0;
  Error err;
  while (ParseOne(err)) {
  }
  // Dropped once at the end: erasing flag by flag made long lines quadratic.
  args_.erase(args_.begin(), args_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;
  // A kContinueOnError set, or a parse that succeeded, returns here without exiting.
  if (!err || handling_ == ErrorHandling::kContinueOnError) return err;
  // If the exit function returns, the error is returned as on a continuing set.
  CurrentExit()(err.Is(ErrHelp()) ? 0 : 2);
  return err;
}

// For example, pos -n 1 x gives the flags -n 1 and the positional arguments pos x.
Result<std::vector<std::string>> FlagSet::Reparse(const std::vector<std::string>& args) {
  std::vector<std::string> flags;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (arg == "--") {
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        args.end());
      break;
    }
    // A lone "-" or any argument without a leading dash counts as positional.
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    flags.push_back(arg);
    size_t start = arg.find_first_not_of('-');
    std::string_view name =
        start == std::string::npos ? std::string_view() : std::string_view(arg).substr(start);
    if (name.find('=') != std::string_view::npos) continue;
    const Flag* f = Lookup(name);
    // Booleans and unknown names take no separate value; an unknown name is left for Parse to
    // report. A non-boolean flag in last place also goes alone, so Parse reports that it needs an
    // argument.
    if (f != nullptr && !f->value->IsBoolFlag() && i + 1 < args.size()) flags.push_back(args[++i]);
  }
  // With no flags, Parse is not called at all, so Args() keeps what the earlier pass left.
  if (!flags.empty()) {
    if (Error err = Parse(flags)) return {{}, err};
  }
  return {std::move(positional), {}};
}

bool FlagSet::ParseOne(Error& err) {
  if (next_ == args_.size()) return false;
  const std::string& s = args_[next_];
  // Parsing stops at the end, at a lone "-", and at any argument without a leading dash.
  if (s.size() < 2 || s[0] != '-') return false;
  size_t dashes = 1;
  if (s[1] == '-') {
    dashes++;
    if (s.size() == 2) {  // "--" ends the flags and is consumed
      next_++;
      return false;
    }
  }
  std::string name = s.substr(dashes);
  // This rejects forms such as ---s, -=x and --=x. next_ is not advanced, so the bad argument is
  // not consumed.
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    err = Fail(Sprintf("bad flag syntax: %s", s));
    return false;
  }
  next_++;

  bool has_value = false;
  std::string value;
  // The split is at the first "=": -s=a=b gives the name s and the value a=b.
  if (size_t eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    has_value = true;
    name.resize(eq);
  }

  auto it = formal_.find(name);
  if (it == formal_.end()) {
    // The help is recognised only when no flag of that name is defined, so a set that defines -h
    // parses it as an ordinary flag. Only the usage is written, without a message.
    if (name == "help" || name == "h") {
      if (usage_) usage_();
      err = ErrHelpWritten();
      return false;
    }
    err = Fail(Sprintf("flag provided but not defined: -%s", name));
    return false;
  }
  Flag& flag = it->second;

  // A boolean never takes the next argument: -b false leaves false among the arguments.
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
    // The next argument is taken even when it starts with a dash, so -n -3 sets n to -3.
    if (!has_value && next_ < args_.size()) {
      has_value = true;
      value = args_[next_++];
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
  // The map is keyed by the flag's name, so repeating a flag keeps a single entry.
  actual_[flag.name] = &flag;
  return true;
}

}  // namespace quelmo::lib::flag
