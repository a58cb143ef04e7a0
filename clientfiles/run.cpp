/*
 * Runs one file request from the desktop app against the daemon client, dispatching on its
 * operation. Sending and saving check everything they can first, then work file by file. They
 * report progress through one Emitter whose byte counts run over the whole request, and they stop
 * at the first failing file with an error saying how many were done. Text requests go through the
 * inbox or the text queue with a 64 KiB cap.
 */
#include "clientfiles/run.h"

#include <memory>
#include <vector>

#include "filedrop/clean_name.h"
#include "lib/format.h"
#include "lib/strings.h"
#include "lib/sys/file.h"
#include "lib/sys/path.h"
#include "lib/sys/reserved_name.h"

namespace quelmo::clientfiles {

namespace {

constexpr int64_t kMaxFileSize = int64_t{8} << 30;
constexpr size_t kMaxPaths = 100;
constexpr int64_t kMaxText = 64 << 10;
constexpr char kTextName[] = "文字或链接";

lib::Error Refuse(const char* text) { return lib::Error::New(text); }

// The request's peer must be one of the targets, online or not.
lib::Error CheckPeer(const lib::Context& ctx, const Client& client, const std::string& peer) {
  // The peer must equal a target's address exactly, with no normalising.
  lib::Result<std::vector<filedrop::Target>> targets = client.FileTargets(ctx);
  if (targets.err) return targets.err;
  for (const filedrop::Target& t : targets.value) {
    if (t.Address == peer) return {};
  }
  return Refuse("请选择同一账号下的在线设备；对方需保持 Quelmo 已连接");
}

lib::Result<Result> Snapshot(const lib::Context& ctx, const Client& client) {
  Result res;
  lib::Result<std::vector<filedrop::Target>> targets = client.FileTargets(ctx);
  if (targets.err) return {{}, targets.err};
  res.Targets = std::move(targets.value);
  lib::Result<ipnserver::TransferSnapshot> transfers = client.Transfers(ctx);
  if (transfers.err) return {{}, transfers.err};
  res.Tasks = std::move(transfers.value.Tasks);
  res.Policy = transfers.value.Policy;
  lib::Result<std::vector<filedrop::Entry>> inbox = client.Inbox(ctx);
  if (inbox.err) return {{}, inbox.err};
  res.Inbox = std::move(inbox.value);
  return {std::move(res), {}};
}

lib::Result<Result> Send(const lib::Context& ctx, const Client& client, Emitter& emit,
                         const Request& req) {
  if (lib::Error e = CheckPeer(ctx, client, req.Peer)) return {{}, e};
  // Allows between 1 and 100 paths: an empty list is refused as well as a long one.
  if (req.Paths.empty() || req.Paths.size() > kMaxPaths) {
    return {{}, Refuse("每次请选择 1 至 100 个文件；文件夹请先压缩")};
  }
  // Everything is checked before the first byte goes out.
  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (const std::string& path : req.Paths) {
    lib::Result<lib::sys::FileInfo> info = lib::sys::Stat(path);
    if (info.err) return {{}, info.err};
    // Directories and other non-regular files are refused, as is any file over the size cap.
    if (!info.value.regular || info.value.size > kMaxFileSize) {
      return {{}, Refuse("只能发送普通文件，单个文件最多 8 GiB；文件夹请先压缩")};
    }
    sizes.push_back(info.value.size);
    total += info.value.size;
  }

  Result res;
  res.Tasks.emplace();
  const int count = static_cast<int>(req.Paths.size());
  int64_t before = 0;
  for (int k = 1; k <= count; k++) {
    if (lib::Error e = ctx.Err()) return {{}, e};
    const std::string& path = req.Paths[k - 1];
    const int64_t size = sizes[k - 1];
    lib::Result<lib::sys::File> file = lib::sys::File::Open(path);
    if (file.err) return {{}, file.err};
    lib::Result<lib::sys::FileInfo> info = file.value.Info();
    // The file is checked again once open: if its size differs from the earlier Stat, the send
    // stops before any of this file is queued.
    if (info.err || !info.value.regular || info.value.size != size) {
      return {{}, Refuse("文件已变化，请重新选择后发送")};
    }
    const std::string name = lib::sys::BaseName(path);
    emit.Report({"sending", name, before, total, k, count, 0});
    // Bytes reported run over the whole request: with files of 300 and 500 bytes, the second
    // file's reader reporting n = 500 gives 800 of 800, in phase confirming.
    ProgressReader reader(ctx, file.value, size, [&](int64_t n) {
      emit.Report({n == size ? "confirming" : "sending", name, before + n, total, k, count, 0});
    });
    lib::Result<filetransfer::Task> task =
        client.QueueTransfer(ctx, req.Peer, name, reader, size, false);
    (void)file.value.Close();  // only read from: closing loses nothing
    if (task.err) {
      return {{}, lib::Errorf("%s 未完成（已完成 %d/%d 个）：%w", name, k - 1, count, task.err)};
    }
    res.Tasks->push_back(std::move(task.value));
    before += size;
  }
  // The done report comes out at 100 percent, as Percent always gives for that phase.
  emit.Report({"done", "", total, total, count, count, 0});
  return {std::move(res), {}};
}

lib::Result<Result> SendText(const lib::Context& ctx, const Client& client, Emitter& emit,
                             const Request& req) {
  if (lib::Error e = CheckPeer(ctx, client, req.Peer)) return {{}, e};
  // Blank text after trimming is refused, and the size cap counts bytes, not characters.
  if (lib::TrimSpace(req.Text).empty() || static_cast<int64_t>(req.Text.size()) > kMaxText) {
    return {{}, Refuse("请输入文字或链接（最多 64 KiB）")};
  }
  emit.Report({"sending", kTextName, 0, static_cast<int64_t>(req.Text.size()), 1, 1, 0});
  lib::Result<filetransfer::Task> task = client.QueueTransferText(ctx, req.Peer, req.Text);
  if (task.err) return {{}, task.err};
  Result res;
  res.Tasks.emplace().push_back(std::move(task.value));
  // Zero bytes of zero still shows 100 percent because the phase is done.
  emit.Report({"done", "", 0, 0, 1, 1, 0});
  return {std::move(res), {}};
}

// Whether a received name may become a file name in the chosen folder as it is.
bool SafeToSave(const std::string& name) {
  // A name is saved only if cleaning leaves it unchanged and it is not a reserved file name;
  // nothing is renamed.
  lib::Result<std::string> clean = filedrop::CleanName(name);
  return !clean.err && clean.value == name && !lib::sys::ReservedFileName(name);
}

lib::Result<Result> Save(const lib::Context& ctx, const Client& client, Emitter& emit,
                         const Request& req) {
  lib::Result<lib::sys::FileInfo> dir = lib::sys::Stat(req.Directory);
  if (dir.err || !dir.value.dir) return {{}, Refuse("请选择可写的保存文件夹")};
  lib::Result<std::vector<filedrop::Entry>> inbox = client.Inbox(ctx);
  if (inbox.err) return {{}, inbox.err};

  std::vector<filedrop::Entry> items;
  // An empty name saves every inbox entry; otherwise only the first entry with that exact name is
  // saved.
  if (req.Name.empty()) {
    items = std::move(inbox.value);
  } else {
    for (filedrop::Entry& e : inbox.value) {
      if (e.Name == req.Name) {
        items.push_back(std::move(e));
        break;
      }
    }
    if (items.empty()) return {{}, Refuse("文件已不在接收列表中，请刷新")};
  }
  int64_t total = 0;
  for (const filedrop::Entry& e : items) {
    // Sizes are checked for the whole batch first, so one bad entry stops the save before any file
    // is written.
    if (e.Size < 0 || e.Size > kMaxFileSize) return {{}, Refuse("接收文件大小无效")};
    total += e.Size;
  }

  Result res;
  const int count = static_cast<int>(items.size());
  int64_t before = 0;
  for (int k = 1; k <= count; k++) {
    const filedrop::Entry& item = items[k - 1];
    // Names are checked inside the loop, so the entries before an unsafe name have already been
    // saved when the refusal comes.
    if (!SafeToSave(item.Name)) return {{}, Refuse("接收文件名无效")};
    emit.Report({"saving", item.Name, before, total, k, count, 0});
    lib::Result<std::string> path = saveOne(ctx, client, req.Directory, item, [&](int64_t n) {
      emit.Report({"saving", item.Name, before + n, total, k, count, 0});
    });
    if (path.err) {
      return {{},
              lib::Errorf("%s 保存失败；已保存 %d 个，接收箱原件保留：%w", item.Name,
                          static_cast<int>(res.Saved.size()), path.err)};
    }
    res.Saved.push_back(std::move(path.value));
    before += item.Size;
  }
  emit.Report({"done", "", total, total, count, count, 0});
  return {std::move(res), {}};
}

lib::Result<Result> ReadText(const lib::Context& ctx, const Client& client, const Request& req) {
  lib::Result<std::vector<filedrop::Entry>> inbox = client.Inbox(ctx);
  if (inbox.err) return {{}, inbox.err};
  const filedrop::Entry* item = nullptr;
  for (const filedrop::Entry& e : inbox.value) {
    // Only a text entry of at most 64 KiB with this exact name can be read.
    if (e.Name == req.Name && e.Text && e.Size <= kMaxText) {
      item = &e;
      break;
    }
  }
  if (item == nullptr) return {{}, Refuse("请选择收到的文字或链接")};
  lib::Result<std::unique_ptr<lib::ReadCloser>> stream = client.OpenReceived(ctx, item->Name);
  if (stream.err) return {{}, stream.err};
  lib::Result<std::string> text = lib::ReadAll(*stream.value, kMaxText + 1);
  stream.value->Close();
  if (text.err) return {{}, text.err};
  // The read allows one byte over the cap, so a stream longer than its listed size is still caught
  // here.
  if (static_cast<int64_t>(text.value.size()) > kMaxText) return {{}, Refuse("文字过长")};
  Result res;
  res.Text = std::move(text.value);
  return {std::move(res), {}};
}

}  // namespace

lib::Result<Result> Run(const lib::Context& ctx, const Client& client, ProgressFunc progress,
                        const Request& req) {
  // Only send, text and save report progress; the other operations leave the emitter unused.
  Emitter emit(std::move(progress));
  const std::string& op = req.Operation;
  if (op == "snapshot") return Snapshot(ctx, client);
  if (op == "send") return Send(ctx, client, emit, req);
  if (op == "text") return SendText(ctx, client, emit, req);
  if (op == "save") return Save(ctx, client, emit, req);
  if (op == "read-text") return ReadText(ctx, client, req);
  // Action and policy return an empty result carrying just the client's error, if there is one.
  if (op == "action") return {{}, client.TransferAction(ctx, req.ID, req.Action)};
  if (op == "policy") return {{}, client.SetTransferPolicy(ctx, req.Policy)};
  return {{}, Refuse("不支持的文件操作")};
}

}  // namespace quelmo::clientfiles
