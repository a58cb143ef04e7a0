#include "cli/commands.h"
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

CommandPtr newFileCpCommand(env& e) {
  auto fs = e.newFlagSet("quelmo file cp");
  fs->String("name", "",
             "file `name` on the receiving device (one file only; default: the local name)");
  return newCommand("cp",
                    "quelmo file cp <file>... <device>:", "Send files to one of your devices.", "",
                    fs, notAvailable("file cp"));
}

CommandPtr newFileTextCommand(env& e) {
  return newCommand("text", "quelmo file text <device> <text or link>", "Send a text or a link.",
                    "", e.newFlagSet("quelmo file text"), notAvailable("file text"));
}

CommandPtr newFileLsCommand(env& e) {
  auto fs = e.newFlagSet("quelmo file ls");
  fs->Bool("json", false, jsonFlagHelp("the inbox"));
  return newCommand("ls", "quelmo file ls", "List what your other devices sent here.", "", fs,
                    notAvailable("file ls"));
}

CommandPtr newFileGetCommand(env& e) {
  auto fs = e.newFlagSet("quelmo file get");
  fs->Bool("keep", false, "leave the files in the inbox after copying them");
  fs->Bool("wait", false, "wait until something arrives when the inbox is empty");
  return newCommand("get", "quelmo file get [--keep] [--wait] <directory>",
                    "Move received files into a directory.", "", fs, notAvailable("file get"));
}

CommandPtr newFileTargetsCommand(env& e) {
  return newCommand("targets", "quelmo file targets", "List the devices you can send to.", "",
                    e.newFlagSet("quelmo file targets"), notAvailable("file targets"));
}

}  // namespace

CommandPtr newFileCommand(env& e) {
  auto fs = e.newFlagSet("quelmo file");
  e.addSocketFlag(*fs);
  // The group itself does nothing but show its help.
  CommandPtr file = newCommand(
      "file", "quelmo file <cp|text|ls|get|targets> ...",
      "Send files and texts to your other devices, and collect what they sent.", kFileLongHelp, fs,
      [](const lib::Context&, const std::vector<std::string>&) { return lib::flag::ErrHelp(); });
  file->subcommands = newTransferCommands(e);
  file->subcommands.push_back(newFileCpCommand(e));
  file->subcommands.push_back(newFileTextCommand(e));
  file->subcommands.push_back(newFileLsCommand(e));
  file->subcommands.push_back(newFileGetCommand(e));
  file->subcommands.push_back(newFileTargetsCommand(e));
  return file;
}

}  // namespace quelmo::cli
