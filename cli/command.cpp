/*
 * Argument rules limit how many positional arguments a command accepts and choose how a refusal
 * looks. NewCommand builds a command node whose handler first runs the second flag pass if
 * requested, then checks the rule on what remains, and only then calls the given handler.
 */
#include "cli/command.h"

#include <utility>

#include "lib/format.h"

namespace quelmo::cli {

ArgRule ArgRule::None() {
  ArgRule rule;
  rule.max_ = 0;
  rule.refusal_ = Refusal::kNoArguments;
  return rule;
}

ArgRule ArgRule::Count(size_t min, size_t max, std::string message) {
  ArgRule rule;
  rule.min_ = min;
  rule.max_ = max;
  rule.message_ = std::move(message);
  return rule;
}

ArgRule ArgRule::ExactlyOrHelp(size_t n) {
  ArgRule rule;
  rule.min_ = n;
  rule.max_ = n;
  rule.refusal_ = Refusal::kHelp;
  return rule;
}

// A count within min and max passes. Otherwise the refusal kind picks the error. For example,
// ExactlyOrHelp(1) given two arguments returns the help error rather than a message.
lib::Error ArgRule::Check(std::string_view command, const std::vector<std::string>& args) const {
  if (args.size() >= min_ && args.size() <= max_) return {};
  switch (refusal_) {
    case Refusal::kNoArguments:
      return lib::Errorf("%s takes no arguments, got %q", command, args.front());
    case Refusal::kHelp:
      return lib::flag::ErrHelp();
    case Refusal::kMessage:
      break;
  }
  return lib::Error::New(message_);
}

CommandPtr NewCommand(CommandInfo info, std::shared_ptr<lib::flag::FlagSet> flags,
                      lib::flag::Handler exec) {
  auto c = std::make_unique<lib::flag::Command>();
  c->name = std::move(info.name);
  c->short_usage = std::move(info.usage);
  c->short_help = std::move(info.short_help);
  c->long_help = std::move(info.long_help);
  c->flags = std::move(flags);
  // The flag set is captured as a raw pointer. The node's own shared pointer to it keeps it alive
  // as long as the node exists.
  c->exec = [fs = c->flags.get(), reparse = info.flags_after_args, name = c->name,
             rule = std::move(info.args), exec = std::move(exec)](
                const lib::Context& ctx, const std::vector<std::string>& args) {
    std::vector<std::string> positional = args;
    if (reparse) {
      auto [rest, err] = fs->Reparse(args);
      if (err) return err;
      positional = std::move(rest);
    }
    if (lib::Error err = rule.Check(name, positional)) return err;
    return exec(ctx, positional);
  };
  return c;
}

}  // namespace quelmo::cli
