#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "cli/commands.h"
#include "clientfiles/run.h"
#include "lib/json/decode.h"
#include "lib/sys/file.h"

namespace quelmo::cli {

namespace {

constexpr int64_t kMaxRequest = 512 << 10;
constexpr auto kSnapshotDeadline = std::chrono::seconds(8);
constexpr auto kRequestDeadline = std::chrono::minutes(30);
constexpr auto kCancelPoll = std::chrono::milliseconds(100);

struct DesktopOptions {
  std::string socket;
  std::string request;
  std::string progress;
  std::string cancel;
};

// Like the other request files, read only when it is a plain file: a pipe or
// a device would keep the request waiting.
lib::Result<clientfiles::Request> ReadRequest(const std::string& path) {
  lib::Result<std::string> text = lib::sys::ReadRegularFile(path, kMaxRequest);
  if (text.err.Is(lib::sys::ErrTooLarge())) {
    return {{}, lib::Error::New("desktop request too large")};
  }
  if (text.err) return {{}, text.err};
  clientfiles::Request req;
  if (lib::json::Unmarshal(text.value, req))
    return {{}, lib::Error::New("invalid desktop request")};
  return {std::move(req), {}};
}

// Each report replaces the progress file whole, so a reader never sees half
// of one. A failed write or rename is dropped: the next report tries again.
clientfiles::ProgressFunc ProgressWriter(const std::string& path) {
  if (path.empty()) return nullptr;
  return [path](const clientfiles::Progress& p) {
    const std::string tmp = path + ".tmp";
    // Whatever is at the temporary's name goes, and the new file is created
    // exclusively: a link or a pipe put there is never written through.
    (void)lib::sys::Remove(tmp);  // nothing there is usual; what stays fails CreateNew
    lib::Result<lib::sys::File> f = lib::sys::File::CreateNew(tmp, 0600);
    if (f.err) return;
    lib::Error err = f.value.Write(lib::json::Marshal(p));
    if (lib::Error e = f.value.Close(); !err) err = e;
    // A temporary that stays is removed before the next report.
    if (err || lib::sys::Rename(tmp, path)) (void)lib::sys::Remove(tmp);
  };
}

// Cancels the request once the marker file exists; stopped and joined when
// the request ends.
class CancelWatcher {
 public:
  CancelWatcher(const lib::Context& ctx, std::function<void()> cancel, std::string marker) {
    if (marker.empty()) return;
    thread_ = std::thread([this, ctx, cancel = std::move(cancel), marker = std::move(marker)] {
      while (!ctx.Sleep(kCancelPoll)) {
        if (!lib::sys::Stat(marker).err) {
          fired_ = true;
          cancel();
          return;
        }
      }
    });
  }
  ~CancelWatcher() {
    if (thread_.joinable()) thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

lib::Error RunDesktop(Env& e, const lib::Context& ctx, const DesktopOptions& o,
                      const std::vector<std::string>& args) {
  if (o.request.empty()) return lib::Error::New("missing desktop request");
  lib::Result<clientfiles::Request> req = ReadRequest(o.request);
  if (req.err) return req.err;
  lib::Result<ipnserver::Client> client = e.DaemonClient(o.socket);
  if (client.err) return client.err;

  lib::Context bounded = lib::WithTimeout(
      ctx, req.value.Operation == "snapshot" ? lib::Duration(kSnapshotDeadline) : kRequestDeadline);
  auto [run_ctx, cancel] = lib::WithCancel(bounded);
  lib::Result<clientfiles::Result> res;
  bool cancelled = false;
  {
    CancelWatcher watcher(run_ctx, cancel, o.cancel);
    res = clientfiles::Run(run_ctx, client.value, ProgressWriter(o.progress), req.value);
    cancel();  // ends the watcher
    cancelled = watcher.fired();
  }
  if (res.err) {
    if (cancelled) return lib::Error::New("传输已取消；已完成的文件保留，可重新发送未完成项");
    return res.err;
  }
  return e.PrintJSON(res.value);
}

}  // namespace

CommandPtr NewDesktopCommand(Env& e) {
  auto o = std::make_shared<DesktopOptions>();
  auto fs = e.NewFlagSet("quelmo desktop");
  fs->StringVar(o->request, "request", "", "private desktop request JSON file");
  fs->StringVar(o->progress, "progress", "", "progress JSON file");
  fs->StringVar(o->cancel, "cancel", "", "cancel marker file");
  e.AddSocketFlag(*fs, o->socket);
  return NewCommand(
      e, {.name = "desktop", .short_help = "Run a desktop file request.", .flags_after_args = true},
      fs, o, RunDesktop);
}

}  // namespace quelmo::cli
