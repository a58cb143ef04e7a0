/*
 * Builds the `file` command group, whose subcommands send files and texts to other devices of the
 * account through the daemon and move received items out of its inbox. Every subcommand shares one
 * FileGroup, so the socket flag given to `file` picks the daemon for all of them, and each run
 * opens its own client from that address. Sending queues a transfer and then waits for it with
 * WaitTransfer. Receiving copies each inbox item into a freshly named file and removes the item
 * only after the copy has been flushed to disk.
 */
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

// Sends one local file and waits for its transfer to finish; the remote name is the base name of
// path unless remote_name is given.
lib::Error SendOne(Env& e, const lib::Context& ctx, const ipnserver::Client& client,
                   const std::string& path, const std::string& device,
                   const std::string& remote_name) {
  const lib::Error not_regular = lib::Errorf("%s is not a regular file", path);
  lib::Result<lib::sys::File> file = lib::sys::File::Open(path);
  // A non-regular file is reported with the same message whether Open detects it or the Info check
  // below does, so a directory or device gives one message.
  if (file.err.Is(lib::sys::ErrNotRegular())) return not_regular;
  if (file.err) return file.err;
  lib::Result<lib::sys::FileInfo> info = file.value.Info();
  if (info.err) return info.err;
  if (!info.value.regular) return not_regular;
  const std::string name = remote_name.empty() ? lib::sys::BaseName(path) : remote_name;
  // The reader is built with the stat size and an error for a file that changes while sent;
  // QueueTransfer receives the same size.
  lib::SizedReader body(file.value, info.value.size,
                        lib::Errorf("%s changed while it was being sent", path));
  lib::Result<filetransfer::Task> task =
      client.QueueTransfer(ctx, device, name, body, info.value.size, false);
  (void)file.value.Close();  // only read from: closing loses nothing
  if (task.err) return task.err;
  return WaitTransfer(e, ctx, client, task.value.ID);
}

using GroupPtr = std::shared_ptr<const FileGroup>;

struct CpOptions {
  GroupPtr group;
  std::string name;
};

// Sends every file in order, each to completion, to the device named by the last argument; the
// first failure stops the rest, leaving earlier files sent.
lib::Error RunCp(Env& e, const lib::Context& ctx, const CpOptions& o,
                 const std::vector<std::string>& args) {
  const std::string& remote_name = o.name;
  // The device must end with a colon: `cp a.jpg b.pdf phone:` gives device "phone" and files a.jpg
  // and b.pdf, while a missing colon or fewer than two arguments prints the usage.
  if (args.size() < 2 || args.back().empty() || args.back().back() != ':') {
    return lib::Error::New(
        "usage: quelmo file cp <file>... <device>:   (note the colon after the device name)");
  }
  const std::string device = args.back().substr(0, args.back().size() - 1);
  const std::vector<std::string> files(args.begin(), args.end() - 1);
  // --name cannot apply to several files, and this is refused before the daemon is contacted.
  if (!remote_name.empty() && files.size() > 1) {
    return lib::Error::New("--name works with a single file");
  }
  lib::Result<ipnserver::Client> client = e.DaemonClient(o.group->Address(e));
  if (client.err) return client.err;
  for (const std::string& path : files) {
    if (lib::Error err = SendOne(e, ctx, client.value, path, device, remote_name)) return err;
  }
  return {};
}

struct TextOptions {
  GroupPtr group;
};

// Sends the words after the device as one text; ArgRule guarantees at least two arguments.
lib::Error RunText(Env& e, const lib::Context& ctx, const TextOptions& o,
                   const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.DaemonClient(o.group->Address(e));
  if (client.err) return client.err;
  std::string device = args[0];
  // The colon is optional here, so "phone:" and "phone" name the same device.
  if (!device.empty() && device.back() == ':') device.pop_back();
  std::string text = args[1];
  // Remaining arguments are joined by single spaces: `text phone see you` sends "see you".
  for (size_t i = 2; i < args.size(); i++) text += " " + args[i];
  lib::Result<filetransfer::Task> task = client.value.QueueTransferText(ctx, device, text);
  if (task.err) return task.err;
  return WaitTransfer(e, ctx, client.value, task.value.ID);
}

struct LsOptions {
  GroupPtr group;
  bool json = false;
};

lib::Error RunLs(Env& e, const lib::Context& ctx, const LsOptions& o,
                 const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.DaemonClient(o.group->Address(e));
  if (client.err) return client.err;
  lib::Result<std::vector<filedrop::Entry>> inbox = client.value.Inbox(ctx);
  if (inbox.err) return inbox.err;
  // JSON prints the entries even when there are none; only the text form says the inbox is empty.
  if (o.json) return e.PrintJSON(inbox.value);
  if (inbox.value.empty()) {
    e.Printf("the inbox is empty\n");
    return {};
  }
  for (const filedrop::Entry& entry : inbox.value) {
    e.Printf("%-32s %9s  from %-14s %s\n", entry.Name, HumanBytes(entry.Size), entry.From,
             entry.Received.Local().Format("%Y-%m-%d %H:%M"));
    // Text items also show their preview on an indented line below.
    if (entry.Text) e.Printf("    %s\n", entry.Preview);
  }
  return {};
}

// Copies one inbox item into dir under its name or the first free
// "name (n).ext"; returns the new file's path. `flush` when the inbox item is
// removed next. A copy of another length than the inbox lists fails, so that
// the item is not removed for a copy that lacks some of it.
lib::Result<std::string> CopyReceived(const lib::Context& ctx, const ipnserver::Client& client,
                                      const std::string& dir, const filedrop::Entry& item,
                                      bool flush) {
  // item.Name comes from the daemon's inbox listing and is also the name passed to OpenReceived
  // and CreateFreeFile.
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
  // Closes the received stream on every return below, including the early ones.
  struct Closer {
    lib::ReadCloser& r;
    ~Closer() { r.Close(); }
  } closer{*stream.value};
  // Built once because both CreateFreeFile's empty result and FillFreeFile can report that no name
  // is free.
  const lib::Error no_free_name = lib::Errorf("too many files named %s in %s", name, dir);
  lib::Result<std::optional<filedrop::FreeFile>> f =
      filedrop::CreateFreeFile(dir, name, kGetCandidates, 0644);
  if (f.err) return {{}, f.err};
  // An empty optional means every candidate name is already taken.
  if (!f.value) return {{}, no_free_name};
  const int64_t size = item.Size;
  // For an inbox size of 10, a stream of 12 bytes reports "got more than 10 bytes" and one of 7
  // reports "got 7 of 10 bytes".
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

struct GetOptions {
  GroupPtr group;
  bool keep = false;
  bool wait = false;
};

// Copies the inbox into an existing directory; without --keep each item is removed right after its
// copy succeeds, and the printed lines are the new paths.
lib::Error RunGet(Env& e, const lib::Context& ctx, const GetOptions& o,
                  const std::vector<std::string>& args) {
  const std::string& dir = args[0];
  lib::Result<ipnserver::Client> client = e.DaemonClient(o.group->Address(e));
  if (client.err) return client.err;
  lib::Result<lib::sys::FileInfo> info = lib::sys::Stat(dir);
  // A failed stat and a non-directory give the same message.
  if (info.err || !info.value.dir) return lib::Errorf("%s is not a directory", dir);
  lib::Result<std::vector<filedrop::Entry>> inbox;
  // With --wait the inbox is polled once a second until it holds something or the context's Sleep
  // returns an error; without it an empty inbox just prints a line and succeeds.
  for (;;) {
    inbox = client.value.Inbox(ctx);
    if (inbox.err) return inbox.err;
    if (!inbox.value.empty()) break;
    if (!o.wait) {
      e.Printf("the inbox is empty\n");
      return {};
    }
    if (lib::Error err = ctx.Sleep(std::chrono::seconds(1))) return err;
  }
  for (const filedrop::Entry& entry : inbox.value) {
    // Flushed before the inbox item is removed, so a crash cannot lose both;
    // with --keep the inbox still holds it.
    lib::Result<std::string> path = CopyReceived(ctx, client.value, dir, entry, !o.keep);
    // The first failure ends the run; items handled before it stay moved and their paths already
    // printed.
    if (path.err) return path.err;
    if (!o.keep) {
      if (lib::Error err = client.value.RemoveReceived(ctx, entry.Name)) return err;
    }
    e.Printf("%s\n", path.value);
  }
  return {};
}

struct TargetsOptions {
  GroupPtr group;
};

// Lists the daemon's file targets as name, address, OS and online state, or a single line when
// there are none.
lib::Error RunTargets(Env& e, const lib::Context& ctx, const TargetsOptions& o,
                      const std::vector<std::string>& args) {
  lib::Result<ipnserver::Client> client = e.DaemonClient(o.group->Address(e));
  if (client.err) return client.err;
  lib::Result<std::vector<filedrop::Target>> targets = client.value.FileTargets(ctx);
  if (targets.err) return targets.err;
  if (targets.value.empty()) {
    e.Printf("no other devices of this account are in the ovrelnet\n");
    return {};
  }
  for (const filedrop::Target& t : targets.value) {
    e.Printf("%-20s %-15s %-8s %s\n", t.Name, t.Address, t.OS, t.Online ? "online" : "offline");
  }
  return {};
}

CommandPtr NewFileCpCommand(Env& e, const GroupPtr& group) {
  auto o = std::make_shared<CpOptions>();
  o->group = group;
  auto fs = e.NewFlagSet("quelmo file cp");
  fs->StringVar(o->name, "name", "",
                "file `name` on the receiving device (one file only; default: the local name)");
  return NewCommand(e,
                    {.name = "cp",
                     .usage = "quelmo file cp <file>... <device>:",
                     .short_help = "Send files to one of your devices.",
                     .flags_after_args = true},
                    fs, o, RunCp);
}

CommandPtr NewFileTextCommand(Env& e, const GroupPtr& group) {
  auto o = std::make_shared<TextOptions>();
  o->group = group;
  return NewCommand(e,
                    {.name = "text",
                     .usage = "quelmo file text <device> <text or link>",
                     .short_help = "Send a text or a link.",
                     .flags_after_args = true,
                     .args = ArgRule::Count(2, ArgRule::kNoLimit,
                                            "usage: quelmo file text <device> <text or link>")},
                    e.NewFlagSet("quelmo file text"), o, RunText);
}

CommandPtr NewFileLsCommand(Env& e, const GroupPtr& group) {
  auto o = std::make_shared<LsOptions>();
  o->group = group;
  auto fs = e.NewFlagSet("quelmo file ls");
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("the inbox"));
  return NewCommand(e,
                    {.name = "ls",
                     .usage = "quelmo file ls",
                     .short_help = "List what your other devices sent here.",
                     .flags_after_args = true},
                    fs, o, RunLs);
}

CommandPtr NewFileGetCommand(Env& e, const GroupPtr& group) {
  auto o = std::make_shared<GetOptions>();
  o->group = group;
  auto fs = e.NewFlagSet("quelmo file get");
  fs->BoolVar(o->keep, "keep", false, "leave the files in the inbox after copying them");
  fs->BoolVar(o->wait, "wait", false, "wait until something arrives when the inbox is empty");
  return NewCommand(e,
                    {.name = "get",
                     .usage = "quelmo file get [--keep] [--wait] <directory>",
                     .short_help = "Move received files into a directory.",
                     .flags_after_args = true,
                     .args = ArgRule::Count(1, 1, "usage: quelmo file get <directory>")},
                    fs, o, RunGet);
}

CommandPtr NewFileTargetsCommand(Env& e, const GroupPtr& group) {
  auto o = std::make_shared<TargetsOptions>();
  o->group = group;
  return NewCommand(e,
                    {.name = "targets",
                     .usage = "quelmo file targets",
                     .short_help = "List the devices you can send to."},
                    e.NewFlagSet("quelmo file targets"), o, RunTargets);
}

}  // namespace

CommandPtr NewFileCommand(Env& e) {
  auto group = std::make_shared<FileGroup>();
  auto fs = e.NewFlagSet("quelmo file");
  // The socket flag is registered on the group's flag set and writes into group->socket, which
  // every subcommand reads through Address.
  e.AddSocketFlag(*fs, group->socket);
  group->flags = fs.get();
  // The group itself does nothing but show its help.
  CommandPtr file = NewCommand(
      {.name = "file",
       .usage = "quelmo file <cp|text|ls|get|targets> ...",
       .short_help = "Send files and texts to your other devices, and collect what they sent.",
       .long_help = kFileLongHelp},
      fs,
      [](const lib::Context&, const std::vector<std::string>&) { return lib::flag::ErrHelp(); });
  // The transfer commands come first, then the five built here, in the order the usage line lists
  // them.
  file->subcommands = NewTransferCommands(e, group);
  file->subcommands.push_back(NewFileCpCommand(e, group));
  file->subcommands.push_back(NewFileTextCommand(e, group));
  file->subcommands.push_back(NewFileLsCommand(e, group));
  file->subcommands.push_back(NewFileGetCommand(e, group));
  file->subcommands.push_back(NewFileTargetsCommand(e, group));
  return file;
}

}  // namespace quelmo::cli
