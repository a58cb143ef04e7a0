#include "cli/command.h"

#include <utility>

#include "lib/format.h"

namespace quelmo::cli {

argRule argRule::none() {
  argRule rule;
  rule.max_ = 0;
  rule.refusal_ = refusal::kNoArguments;
  return rule;
}

argRule argRule::count(size_t min, size_t max, std::string message) {
  argRule rule;
  rule.min_ = min;
  rule.max_ = max;
  rule.message_ = std::move(message);
  return rule;
}

argRule argRule::exactlyOrHelp(size_t n) {
  argRule rule;
  rule.min_ = n;
  rule.max_ = n;
  rule.refusal_ = refusal::kHelp;
  return rule;
}

lib::Error argRule::check(std::string_view command, const std::vector<std::string>& args) const {
  if (args.size() >= min_ && args.size() <= max_) return {};
  switch (refusal_) {
    case refusal::kNoArguments:
      return lib::Errorf("%s takes no arguments, got %q", command, args.front());
    case refusal::kHelp:
      return lib::flag::ErrHelp();
    case refusal::kMessage:
      break;
  }
  return lib::Error::New(message_);
}

CommandPtr newCommand(commandInfo info, std::shared_ptr<lib::flag::FlagSet> flags,
                      lib::flag::Handler exec) {
  auto c = std::make_unique<lib::flag::Command>();
  c->name = std::move(info.name);
  c->short_usage = std::move(info.usage);
  c->short_help = std::move(info.shortHelp);
  c->long_help = std::move(info.longHelp);
  c->flags = std::move(flags);
  c->exec = [fs = c->flags.get(), reparse = info.flagsAfterArgs, name = c->name,
             rule = std::move(info.args), exec = std::move(exec)](
                const lib::Context& ctx, const std::vector<std::string>& args) {
    std::vector<std::string> positional = args;
    if (reparse) {
      auto [rest, err] = fs->Reparse(args);
      if (err) return err;
      positional = std::move(rest);
    }
    if (lib::Error err = rule.check(name, positional)) return err;
    return exec(ctx, positional);
  };
  return c;
}

}  // namespace quelmo::cli
