#include "lib/sys/file.h"

#include <chrono>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/format.h"
#include "cli/transfers.h"
#include "filedrop/clean_name.h"
#include "filedrop/free_file.h"
#include "lib/format.h"
#include "lib/sys/reserved_name.h"
#include "lib/sys/stream_file.h"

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

// "file get" tries the name and "name (2)" to "name (999)".
constexpr int kGetCandidates = 999;

lib::Error sendOne(env& e, const lib::Context& ctx, const ipnserver::Client& client,
                   const std::string& path, const std::string& device,
                   const std::string& remote_name) {
  lib::Result<lib::sys::File> file = lib::sys::File::Open(path);
  if (file.err) return file.err;
  lib::Result<lib::sys::FileInfo> info = file.value.Info();
  if (info.err) return info.err;
  if (!info.value.regular) return lib::Errorf("%s is not a regular file", path);
  const std::string name = remote_name.empty() ? lib::sys::BaseName(path) : remote_name;
  lib::Result<filetransfer::Task> task =
      client.QueueTransfer(ctx, device, name, file.value, info.value.size, false);
  (void)file.value.Close();
  if (task.err) return task.err;
  return waitTransfer(e, ctx, client, task.value.ID);
}

lib::Error runCp(env& e, const lib::Context& ctx, const std::string& socket,
                 const std::string& remote_name, const std::vector<std::string>& args) {
  if (args.size() < 2 || args.back().empty() || args.back().back() != ':') {
    return lib::Error::New(
        "usage: quelmo file cp <file>... <device>:   (note the colon after the device name)");
  }
  const std::string device = args.back().substr(0, args.back().size() - 1);
  const std::vector<std::string> files(args.begin(), args.end() - 1);
  if (!remote_name.empty() && files.size() > 1) {
    return lib::Error::New("--name works with a single file");
  }
  lib::Result<ipnserver::Client> client = e.client(socket);
  if (client.err) return client.err;
  for (const std::string& path : files) {
    if (lib::Error err = sendOne(e, ctx, client.value, path, device, remote_name)) return err;
  }
  return {};
}

lib::Error runText(env& e, const lib::Context& ctx, const std::string& socket,
                   const std::vector<std::string>& args) {
  if (args.size() < 2) return lib::Error::New("usage: quelmo file text <device> <text or link>");
  lib::Result<ipnserver::Client> client = e.client(socket);
  if (client.err) return client.err;
  std::string device = args[0];
  if (!device.empty() && device.back() == ':') device.pop_back();
  std::string text = args[1];
  for (size_t i = 2; i < args.size(); i++) text += " " + args[i];
  lib::Result<filetransfer::Task> task = client.value.QueueTransferText(ctx, device, text);
  if (task.err) return task.err;
  return waitTransfer(e, ctx, client.value, task.value.ID);
}

lib::Error runLs(env& e, const lib::Context& ctx, const std::string& socket, bool json) {
  lib::Result<ipnserver::Client> client = e.client(socket);
  if (client.err) return client.err;
  lib::Result<std::vector<filedrop::Entry>> inbox = client.value.Inbox(ctx);
  if (inbox.err) return inbox.err;
  if (json) return e.printJSON(inbox.value);
  if (inbox.value.empty()) {
    e.printf("the inbox is empty\n");
    return {};
  }
  for (const filedrop::Entry& entry : inbox.value) {
    std::string line = lib::Sprintf("%-32s %9s  from %-14s %s", entry.Name, humanBytes(entry.Size),
                                    entry.From, entry.Received.Local().Format("%Y-%m-%d %H:%M"));
    if (entry.Text) line += "\n    " + entry.Preview;
    e.printf("%s\n", line);
  }
  return {};
}

// Copies one inbox item into dir under its name or the first free
// "name (n).ext"; returns the new file's path.
lib::Result<std::string> copyReceived(const lib::Context& ctx, const ipnserver::Client& client,
                                      const std::string& dir, const std::string& name) {
  // Only a single, ordinary path element: nothing may land outside dir, hit a
  // device or a stream, or put a line break into the printed path.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos || filedrop::HasControlChar(name) ||
      lib::sys::ReservedFileName(name)) {
    return {{}, lib::Error::New("接收文件名无效")};
  }
  lib::Result<std::unique_ptr<lib::ReadCloser>> stream = client.OpenReceived(ctx, name);
  if (stream.err) return {{}, stream.err};
  struct Closer {
    lib::ReadCloser& r;
    ~Closer() { r.Close(); }
  } closer{*stream.value};
  lib::Result<std::optional<filedrop::FreeFile>> f =
      filedrop::CreateFreeFile(dir, name, kGetCandidates, 0644);
  if (f.err) return {{}, f.err};
  if (!f.value) return {{}, lib::Errorf("too many files named %s in %s", name, dir)};
  // Flushed before the inbox copy is removed: a crash then loses nothing.
  if (lib::Error err = filedrop::FillFreeFile(*f.value, *stream.value, -1, {})) return {{}, err};
  return {f.value->path, {}};
}

lib::Error runGet(env& e, const lib::Context& ctx, const std::string& socket, bool keep, bool wait,
                  const std::vector<std::string>& args) {
  if (args.size() != 1) return lib::Error::New("usage: quelmo file get <directory>");
  const std::string& dir = args[0];
  lib::Result<ipnserver::Client> client = e.client(socket);
  if (client.err) return client.err;
  lib::Result<lib::sys::FileInfo> info = lib::sys::Stat(dir);
  if (info.err || !info.value.dir) return lib::Errorf("%s is not a directory", dir);
  lib::Result<std::vector<filedrop::Entry>> inbox;
  for (;;) {
    inbox = client.value.Inbox(ctx);
    if (inbox.err) return inbox.err;
    if (!inbox.value.empty()) break;
    if (!wait) {
      e.printf("the inbox is empty\n");
      return {};
    }
    if (lib::Error err = ctx.Sleep(std::chrono::seconds(1))) return err;
  }
  for (const filedrop::Entry& entry : inbox.value) {
    lib::Result<std::string> path = copyReceived(ctx, client.value, dir, entry.Name);
    if (path.err) return path.err;
    if (!keep) {
      if (lib::Error err = client.value.RemoveReceived(ctx, entry.Name)) return err;
    }
    e.printf("%s\n", path.value);
  }
  return {};
}

lib::Error runTargets(env& e, const lib::Context& ctx, const std::string& socket) {
  lib::Result<ipnserver::Client> client = e.client(socket);
  if (client.err) return client.err;
  lib::Result<std::vector<filedrop::Target>> targets = client.value.FileTargets(ctx);
  if (targets.err) return targets.err;
  if (targets.value.empty()) {
    e.printf("no other devices of this account are in the ovrelnet\n");
    return {};
  }
  for (const filedrop::Target& t : targets.value) {
    e.printf("%-20s %-15s %-8s %s\n", t.Name, t.Address, t.OS, t.Online ? "online" : "offline");
  }
  return {};
}

// A handler that re-parses fs (flags may follow the arguments) and runs f with
// the positional arguments and the group's daemon address.
template <class F>
lib::flag::Handler interspersed(env& e, const fileSocket& socket, lib::flag::FlagSet* fs, F f) {
  return [&e, socket, fs, f](const lib::Context& ctx, const std::vector<std::string>& args) {
    lib::Result<std::vector<std::string>> rest = env::reparseFlags(*fs, args);
    if (rest.err) return rest.err;
    return f(ctx, socket.path(e), rest.value);
  };
}

CommandPtr newFileCpCommand(env& e, const fileSocket& socket) {
  auto fs = e.newFlagSet("quelmo file cp");
  std::string& name = fs->String(
      "name", "", "file `name` on the receiving device (one file only; default: the local name)");
  return newCommand(
      "cp", "quelmo file cp <file>... <device>:", "Send files to one of your devices.", "", fs,
      interspersed(e, socket, fs.get(),
                   [&e, &name](const lib::Context& ctx, const std::string& sock,
                               const std::vector<std::string>& args) {
                     return runCp(e, ctx, sock, name, args);
                   }));
}

CommandPtr newFileTextCommand(env& e, const fileSocket& socket) {
  auto fs = e.newFlagSet("quelmo file text");
  return newCommand(
      "text", "quelmo file text <device> <text or link>", "Send a text or a link.", "", fs,
      interspersed(
          e, socket, fs.get(),
          [&e](const lib::Context& ctx, const std::string& sock,
               const std::vector<std::string>& args) { return runText(e, ctx, sock, args); }));
}

CommandPtr newFileLsCommand(env& e, const fileSocket& socket) {
  auto fs = e.newFlagSet("quelmo file ls");
  bool& json = fs->Bool("json", false, jsonFlagHelp("the inbox"));
  return newCommand("ls", "quelmo file ls", "List what your other devices sent here.", "", fs,
                    interspersed(e, socket, fs.get(),
                                 [&e, &json](const lib::Context& ctx, const std::string& sock,
                                             const std::vector<std::string>&) {
                                   return runLs(e, ctx, sock, json);
                                 }));
}

CommandPtr newFileGetCommand(env& e, const fileSocket& socket) {
  auto fs = e.newFlagSet("quelmo file get");
  bool& keep = fs->Bool("keep", false, "leave the files in the inbox after copying them");
  bool& wait = fs->Bool("wait", false, "wait until something arrives when the inbox is empty");
  return newCommand(
      "get", "quelmo file get [--keep] [--wait] <directory>",
      "Move received files into a directory.", "", fs,
      interspersed(e, socket, fs.get(),
                   [&e, &keep, &wait](const lib::Context& ctx, const std::string& sock,
                                      const std::vector<std::string>& args) {
                     return runGet(e, ctx, sock, keep, wait, args);
                   }));
}

CommandPtr newFileTargetsCommand(env& e, const fileSocket& socket) {
  return newCommand("targets", "quelmo file targets", "List the devices you can send to.", "",
                    e.newFlagSet("quelmo file targets"),
                    [&e, socket](const lib::Context& ctx, const std::vector<std::string>&) {
                      return runTargets(e, ctx, socket.path(e));
                    });
}

}  // namespace

CommandPtr newFileCommand(env& e) {
  auto fs = e.newFlagSet("quelmo file");
  const fileSocket socket{fs.get(), &e.addSocketFlag(*fs)};
  // The group itself does nothing but show its help.
  CommandPtr file = newCommand(
      "file", "quelmo file <cp|text|ls|get|targets> ...",
      "Send files and texts to your other devices, and collect what they sent.", kFileLongHelp, fs,
      [](const lib::Context&, const std::vector<std::string>&) { return lib::flag::ErrHelp(); });
  file->subcommands = newTransferCommands(e, socket);
  file->subcommands.push_back(newFileCpCommand(e, socket));
  file->subcommands.push_back(newFileTextCommand(e, socket));
  file->subcommands.push_back(newFileLsCommand(e, socket));
  file->subcommands.push_back(newFileGetCommand(e, socket));
  file->subcommands.push_back(newFileTargetsCommand(e, socket));
  return file;
}

}  // namespace quelmo::cli
