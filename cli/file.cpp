#include "lib/sys/file.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/display.h"
#include "cli/file_group.h"
#include "cli/wait_transfer.h"
#include "filedrop/clean_name.h"
#include "filedrop/free_file.h"
#include "lib/format.h"
#include "lib/sys/path.h"
#include "lib/sys/reserved_name.h"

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
  const lib::Error not_regular = lib::Errorf("%s is not a regular file", path);
  lib::Result<lib::sys::File> file = lib::sys::File::Open(path);
  if (file.err.Is(lib::sys::ErrNotRegular())) return not_regular;
  if (file.err) return file.err;
  lib::Result<lib::sys::FileInfo> info = file.value.Info();
  if (info.err) return info.err;
  if (!info.value.regular) return not_regular;
  const std::string name = remote_name.empty() ? lib::sys::BaseName(path) : remote_name;
  lib::SizedReader body(file.value, info.value.size,
                        lib::Errorf("%s changed while it was being sent", path));
  lib::Result<filetransfer::Task> task =
      client.QueueTransfer(ctx, device, name, body, info.value.size, false);
  (void)file.value.Close();  // only read from: closing loses nothing
  if (task.err) return task.err;
  return waitTransfer(e, ctx, client, task.value.ID);
}

using groupPtr = std::shared_ptr<const fileGroup>;

struct cpOptions {
  groupPtr group;
  std::string name;
};

lib::Error runCp(env& e, const lib::Context& ctx, const cpOptions& o,
                 const std::vector<std::string>& args) {
  const std::string& remote_name = o.name;
  if (args.size() < 2 || args.back().empty() || args.back().back() != ':') {
    return lib::Error::New(
        "usage: quelmo file cp <file>... <device>:   (note the colon after the device name)");
  }
  const std::string device = args.back().substr(0, args.back().size() - 1);
  const std::vector<std::string> files(args.begin(), args.end() - 1);
  if (!remote_name.empty() && files.size() > 1) {
    return lib::Error::New("--name works with a single file");
  }
  lib::Result<ipnserver::Client> client = e.client(o.group->address(e));
  if (client.err) return client.err;
  for (const std::string& path : files) {
    if (lib::Error err = sendOne(e, ctx, client.value, path, device, remote_name)) return err;
  }
  return {};
}

struct textOptions {
  groupPtr group;
};

lib::Error runText(env& e, const lib::Context& ctx, const textOptions& o,
                   const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.client(o.group->address(e));
  if (client.err) return client.err;
  std::string device = args[0];
  if (!device.empty() && device.back() == ':') device.pop_back();
  std::string text = args[1];
  for (size_t i = 2; i < args.size(); i++) text += " " + args[i];
  lib::Result<filetransfer::Task> task = client.value.QueueTransferText(ctx, device, text);
  if (task.err) return task.err;
  return waitTransfer(e, ctx, client.value, task.value.ID);
}

struct lsOptions {
  groupPtr group;
  bool json = false;
};

lib::Error runLs(env& e, const lib::Context& ctx, const lsOptions& o,
                 const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.client(o.group->address(e));
  if (client.err) return client.err;
  lib::Result<std::vector<filedrop::Entry>> inbox = client.value.Inbox(ctx);
  if (inbox.err) return inbox.err;
  if (o.json) return e.printJSON(inbox.value);
  if (inbox.value.empty()) {
    e.printf("the inbox is empty\n");
    return {};
  }
  for (const filedrop::Entry& entry : inbox.value) {
    e.printf("%-32s %9s  from %-14s %s\n", entry.Name, humanBytes(entry.Size), entry.From,
             entry.Received.Local().Format("%Y-%m-%d %H:%M"));
    if (entry.Text) e.printf("    %s\n", entry.Preview);
  }
  return {};
}

// Copies one inbox item into dir under its name or the first free
// "name (n).ext"; returns the new file's path. `flush` when the inbox item is
// removed next. A copy of another length than the inbox lists fails, so that
// the item is not removed for a copy that lacks some of it.
lib::Result<std::string> copyReceived(const lib::Context& ctx, const ipnserver::Client& client,
                                      const std::string& dir, const filedrop::Entry& item,
                                      bool flush) {
  const std::string& name = item.Name;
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
  const lib::Error no_free_name = lib::Errorf("too many files named %s in %s", name, dir);
  lib::Result<std::optional<filedrop::FreeFile>> f =
      filedrop::CreateFreeFile(dir, name, kGetCandidates, 0644);
  if (f.err) return {{}, f.err};
  if (!f.value) return {{}, no_free_name};
  const int64_t size = item.Size;
  auto size_mismatch = [&](int64_t got) {
    if (got > size) return lib::Errorf("receiving %q: got more than %d bytes", name, size);
    return lib::Errorf("receiving %q: got %d of %d bytes", name, got, size);
  };
  return filedrop::FillFreeFile(*f.value, *stream.value,
                                {.expected_size = size,
                                 .size_mismatch = size_mismatch,
                                 .no_free_name = no_free_name,
                                 .flush = flush});
}

struct getOptions {
  groupPtr group;
  bool keep = false;
  bool wait = false;
};

lib::Error runGet(env& e, const lib::Context& ctx, const getOptions& o,
                  const std::vector<std::string>& args) {
  const std::string& dir = args[0];
  lib::Result<ipnserver::Client> client = e.client(o.group->address(e));
  if (client.err) return client.err;
  lib::Result<lib::sys::FileInfo> info = lib::sys::Stat(dir);
  if (info.err || !info.value.dir) return lib::Errorf("%s is not a directory", dir);
  lib::Result<std::vector<filedrop::Entry>> inbox;
  for (;;) {
    inbox = client.value.Inbox(ctx);
    if (inbox.err) return inbox.err;
    if (!inbox.value.empty()) break;
    if (!o.wait) {
      e.printf("the inbox is empty\n");
      return {};
    }
    if (lib::Error err = ctx.Sleep(std::chrono::seconds(1))) return err;
  }
  for (const filedrop::Entry& entry : inbox.value) {
    // Flushed before the inbox item is removed, so a crash cannot lose both;
    // with --keep the inbox still holds it.
    lib::Result<std::string> path = copyReceived(ctx, client.value, dir, entry, !o.keep);
    if (path.err) return path.err;
    if (!o.keep) {
      if (lib::Error err = client.value.RemoveReceived(ctx, entry.Name)) return err;
    }
    e.printf("%s\n", path.value);
  }
  return {};
}

struct targetsOptions {
  groupPtr group;
};

lib::Error runTargets(env& e, const lib::Context& ctx, const targetsOptions& o,
                      const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.client(o.group->address(e));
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

CommandPtr newFileTextCommand(env& e, const groupPtr& group) {
  auto o = std::make_shared<textOptions>();
  o->group = group;
  return newCommand(e,
                    {.name = "text",
                     .usage = "quelmo file text <device> <text or link>",
                     .shortHelp = "Send a text or a link.",
                     .flagsAfterArgs = true,
                     .args = argRule::count(2, argRule::kNoLimit,
                                            "usage: quelmo file text <device> <text or link>")},
                    e.newFlagSet("quelmo file text"), o, runText);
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
                     .flagsAfterArgs = true,
                     .args = argRule::count(1, 1, "usage: quelmo file get <directory>")},
                    fs, o, runGet);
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
