#include <memory>

#include "cli/commands.h"
#include "cli/file_group.h"
#include "cli/format.h"

namespace quelmo::cli {

namespace {

constexpr char kFileLongHelp[] =
    "Files go directly from this device to another device of the same account\n"
    "over the ovrelnet; the coordination server never sees them. The receiving\n"
    "device keeps them in its inbox until \"quelmo file get\" moves them out.\n"
    "\n"
    "EXAMPLES\n"
    "  quelmo file targets\n"
    "  quelmo file cp ./photo.jpg report.pdf phone:\n"
    "  quelmo file text phone \"https://example.com/meeting\"\n"
    "  quelmo file ls\n"
    "  quelmo file get ~/Downloads";

using groupPtr = std::shared_ptr<const fileGroup>;

struct cpOptions {
  groupPtr group;
  std::string name;
};

lib::Error runCp(env& e, const lib::Context& ctx, const cpOptions& o,
                 const std::vector<std::string>& args) {
  return notAvailable("file cp");
}

CommandPtr newFileCpCommand(env& e, const groupPtr& group) {
  auto o = std::make_shared<cpOptions>();
  o->group = group;
  auto fs = e.newFlagSet("quelmo file cp");
  fs->StringVar(o->name, "name", "",
                "file `name` on the receiving device (one file only; default: the local name)");
  return newCommand(e,
                    {.name = "cp",
                     .usage = "quelmo file cp <file>... <device>:",
                     .shortHelp = "Send files to one of your devices.",
                     .flagsAfterArgs = true},
                    fs, o, runCp);
}

struct textOptions {
  groupPtr group;
};

lib::Error runText(env& e, const lib::Context& ctx, const textOptions& o,
                   const std::vector<std::string>& args) {
  return notAvailable("file text");
}

CommandPtr newFileTextCommand(env& e, const groupPtr& group) {
  auto o = std::make_shared<textOptions>();
  o->group = group;
  return newCommand(e,
                    {.name = "text",
                     .usage = "quelmo file text <device> <text or link>",
                     .shortHelp = "Send a text or a link.",
                     .flagsAfterArgs = true},
                    e.newFlagSet("quelmo file text"), o, runText);
}

struct lsOptions {
  groupPtr group;
  bool json = false;
};

lib::Error runLs(env& e, const lib::Context& ctx, const lsOptions& o,
                 const std::vector<std::string>& args) {
  return notAvailable("file ls");
}

CommandPtr newFileLsCommand(env& e, const groupPtr& group) {
  auto o = std::make_shared<lsOptions>();
  o->group = group;
  auto fs = e.newFlagSet("quelmo file ls");
  fs->BoolVar(o->json, "json", false, jsonFlagHelp("the inbox"));
  return newCommand(e,
                    {.name = "ls",
                     .usage = "quelmo file ls",
                     .shortHelp = "List what your other devices sent here.",
                     .flagsAfterArgs = true},
                    fs, o, runLs);
}

struct getOptions {
  groupPtr group;
  bool keep = false;
  bool wait = false;
};

lib::Error runGet(env& e, const lib::Context& ctx, const getOptions& o,
                  const std::vector<std::string>& args) {
  return notAvailable("file get");
}

CommandPtr newFileGetCommand(env& e, const groupPtr& group) {
  auto o = std::make_shared<getOptions>();
  o->group = group;
  auto fs = e.newFlagSet("quelmo file get");
  fs->BoolVar(o->keep, "keep", false, "leave the files in the inbox after copying them");
  fs->BoolVar(o->wait, "wait", false, "wait until something arrives when the inbox is empty");
  return newCommand(e,
                    {.name = "get",
                     .usage = "quelmo file get [--keep] [--wait] <directory>",
                     .shortHelp = "Move received files into a directory.",
                     .flagsAfterArgs = true},
                    fs, o, runGet);
}

struct targetsOptions {
  groupPtr group;
};

lib::Error runTargets(env& e, const lib::Context& ctx, const targetsOptions& o,
                      const std::vector<std::string>& args) {
  return notAvailable("file targets");
}

CommandPtr newFileTargetsCommand(env& e, const groupPtr& group) {
  auto o = std::make_shared<targetsOptions>();
  o->group = group;
  return newCommand(e,
                    {.name = "targets",
                     .usage = "quelmo file targets",
                     .shortHelp = "List the devices you can send to."},
                    e.newFlagSet("quelmo file targets"), o, runTargets);
}

}  // namespace

CommandPtr newFileCommand(env& e) {
  auto group = std::make_shared<fileGroup>();
  auto fs = e.newFlagSet("quelmo file");
  e.addSocketFlag(*fs, group->socket);
  group->flags = fs.get();
  // The group itself does nothing but show its help.
  CommandPtr file = newCommand(
      {.name = "file",
       .usage = "quelmo file <cp|text|ls|get|targets> ...",
       .shortHelp = "Send files and texts to your other devices, and collect what they sent.",
       .longHelp = kFileLongHelp},
      fs,
      [](const lib::Context&, const std::vector<std::string>&) { return lib::flag::ErrHelp(); });
  file->subcommands = newTransferCommands(e, group);
  file->subcommands.push_back(newFileCpCommand(e, group));
  file->subcommands.push_back(newFileTextCommand(e, group));
  file->subcommands.push_back(newFileLsCommand(e, group));
  file->subcommands.push_back(newFileGetCommand(e, group));
  file->subcommands.push_back(newFileTargetsCommand(e, group));
  return file;
}

}  // namespace quelmo::cli
