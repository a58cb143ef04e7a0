// The client of the node daemon's local API: JSON over plain HTTP/1.1 on a
// loopback TCP address. It keeps no state beyond its configuration, so one
// Client may be copied freely and shared between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "clientsettings/patch.h"
#include "filedrop/entry.h"
#include "filedrop/target.h"
#include "filetransfer/task.h"
#include "ipn/ipnserver/serve.h"
#include "ipn/ipnserver/transfer_snapshot.h"
#include "ipn/ipnserver/up_request.h"
#include "lib/context.h"
#include "lib/error.h"
#include "lib/http/client.h"
#include "lib/io.h"
#include "lib/json/decode.h"
#include "net/netcheck/report.h"
#include "types/ipn/prefs.h"
#include "types/ipn/status.h"
#include "types/ovrelcfg/ping.h"

namespace quelmo::ipnserver {

// "quelmod is not running"; every cannot-reach-the-daemon error wraps it.
const lib::Error& ErrNotRunning();

struct VersionInfo {
  std::string Version;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Version", s.Version);
  }
};

struct Info {
  std::string Version;
  bool HasSavedPrefs = false;
  bool HasSavedRegistration = false;
  std::string StateDir;
  std::string ControlURL;
  std::string ControlKey;
  std::string MachineKey;
  bool TUN = false;
  std::vector<std::string> ProxyAddrs;

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Version", s.Version);
    v("HasSavedPrefs", s.HasSavedPrefs, lib::json::kOmitEmpty);
    v("HasSavedRegistration", s.HasSavedRegistration, lib::json::kOmitEmpty);
    v("StateDir", s.StateDir, lib::json::kOmitEmpty);
    v("ControlURL", s.ControlURL, lib::json::kOmitEmpty);
    v("ControlKey", s.ControlKey, lib::json::kOmitEmpty);
    v("MachineKey", s.MachineKey, lib::json::kOmitEmpty);
    v("TUN", s.TUN, lib::json::kOmitEmpty);
    v("ProxyAddrs", s.ProxyAddrs, lib::json::kOmitEmpty);
  }
};

// A request value for Do: none (nullptr), a record, or a pointer to one.
class JSONRequest {
 public:
  JSONRequest(std::nullptr_t) {}
  template <class T>
  requires(!std::is_pointer_v<T> && !std::is_same_v<T, std::nullptr_t>) JSONRequest(const T& value)
      : text_(lib::json::Marshal(value)) {}
  template <class T>
  JSONRequest(const T* value) {
    if (value != nullptr) text_ = lib::json::Marshal(*value);
  }

  const std::optional<std::string>& text() const { return text_; }

 private:
  std::optional<std::string> text_;
};

// Where Do and DoRaw decode a 200 answer: nowhere (nullptr) or a record. The
// answer is decoded as it arrives; a failure to read it is set in `read_err`.
class JSONHolder {
 public:
  JSONHolder(std::nullptr_t) {}
  template <class T>
  JSONHolder(T* holder) {
    if (holder != nullptr) {
      decode_ = [holder](lib::Reader& r, lib::Error& read_err) {
        return lib::json::UnmarshalStream(r, *holder, read_err);
      };
    }
  }

  explicit operator bool() const { return static_cast<bool>(decode_); }
  lib::Error Decode(lib::Reader& r, lib::Error& read_err) const { return decode_(r, read_err); }

 private:
  std::function<lib::Error(lib::Reader&, lib::Error&)> decode_;
};

// Query parameters, written with form encoding and keys in alphabetical order.
using Query = std::vector<std::pair<std::string, std::string>>;
std::string EncodeQuery(Query query);

class Client {
 public:
  // The daemon address as given (host:port); quoted in error messages.
  const std::string& socketPath() const { return socketPath_; }
  const std::string& baseURL() const { return baseURL_; }

  // One JSON exchange: encodes `value` (if any), and on 200 decodes into `holder` (if any).
  lib::Error Do(const lib::Context& ctx, std::string_view method, std::string_view path,
                const JSONRequest& value, const JSONHolder& holder) const;

  // Sends `body` as is: `length` bytes, or streamed without a length when negative.
  lib::Error DoRaw(const lib::Context& ctx, std::string_view method, std::string_view path,
                   lib::Reader* body, int64_t length, const JSONHolder& holder) const;

  // POSTs `value` and fails with the acknowledgement's "Error" when it has one.
  lib::Error Ack(const lib::Context& ctx, std::string_view path, const JSONRequest& value) const;

  lib::Result<std::string> Version(const lib::Context& ctx) const;
  lib::Result<ipnserver::Info> Info(const lib::Context& ctx) const;

  // The typed reads (reads.cpp).
  lib::Result<ipn::Status> Status(const lib::Context& ctx) const;
  // The preferences; a daemon that holds none yet answers null, read as the defaults.
  lib::Result<ipn::Prefs> Prefs(const lib::Context& ctx) const;
  // The same, with none when the daemon holds none yet.
  lib::Result<std::optional<ipn::Prefs>> StoredPrefs(const lib::Context& ctx) const;
  // Pings a mesh address (sent as "IP") or anything else (sent as "URL").
  lib::Result<ovrelcfg::PingResult> Ping(const lib::Context& ctx, std::string_view target) const;
  lib::Result<netcheck::Report> Netcheck(const lib::Context& ctx) const;

  // Changes to the node (client_node.cpp), each acknowledged by the daemon.
  // Up applies the whole preferences and the start-up configuration.
  lib::Error Up(const lib::Context& ctx, const UpRequest& request) const;
  lib::Error Down(const lib::Context& ctx) const;
  lib::Error Logout(const lib::Context& ctx) const;
  lib::Error SetPrefs(const lib::Context& ctx, const ipn::Prefs& prefs) const;
  // Changes only the public settings the patch names.
  lib::Error PatchSettings(const lib::Context& ctx, const clientsettings::Patch& patch) const;
  // Asks the daemon to install the stable release.
  lib::Error Update(const lib::Context& ctx) const;

  // The machine's certificate and the services published with it (client_serve.cpp).
  lib::Result<CertInfo> Cert(const lib::Context& ctx) const;
  // The certificate with its private key; an answer that lacks either fails.
  lib::Result<CertInfo> CertAndKey(const lib::Context& ctx) const;
  lib::Result<std::vector<ServeEntry>> ServeStatus(const lib::Context& ctx) const;
  // Publishes `entry`, or removes the publication on its port when its target
  // is empty; the answer is the list as it is now.
  lib::Result<std::vector<ServeEntry>> Serve(const lib::Context& ctx,
                                             const ServeEntry& entry) const;

  // Streams a received file; the caller closes the stream (or ends the context).
  lib::Result<std::unique_ptr<lib::ReadCloser>> OpenReceived(const lib::Context& ctx,
                                                             std::string_view name) const;
  lib::Error RemoveReceived(const lib::Context& ctx, std::string_view name) const;

  // The devices to send to and the inbox (client_files.cpp).
  lib::Result<std::vector<filedrop::Target>> FileTargets(const lib::Context& ctx) const;
  lib::Result<std::vector<filedrop::Entry>> Inbox(const lib::Context& ctx) const;

  // The transfer queue (transfers.cpp). QueueTransfer streams `size` bytes of
  // `body` as the item; QueueTransferText sends a text under a fresh name.
  lib::Result<filetransfer::Task> QueueTransfer(const lib::Context& ctx, std::string_view device,
                                                std::string_view name, lib::Reader& body,
                                                int64_t size, bool text) const;
  lib::Result<filetransfer::Task> QueueTransferText(const lib::Context& ctx,
                                                    std::string_view device,
                                                    std::string_view text) const;
  lib::Result<TransferSnapshot> Transfers(const lib::Context& ctx) const;
  lib::Error TransferAction(const lib::Context& ctx, std::string_view id,
                            std::string_view action) const;
  lib::Error SetTransferPolicy(const lib::Context& ctx, const filetransfer::Policy& policy) const;

 private:
  friend lib::Result<Client> NewClient(std::string_view address);

  lib::Result<lib::http::Request> NewRequest(std::string_view method, std::string_view path) const;

  // How a request that got no answer is reported: as a daemon that is not
  // running, or, when the caller's context ended first, as a busy one.
  enum class NoAnswer { kNotRunning, kBusyWhenContextEnded };
  lib::Result<lib::http::Response> Send(const lib::Context& ctx, lib::http::Request& req,
                                        NoAnswer no_answer) const;

  std::string socketPath_;
  std::string baseURL_;
  std::shared_ptr<lib::http::Client> http_;
};

lib::Result<Client> NewClient(std::string_view address);

// The message of a failed request: the Ack's "Error", else the trimmed body,
// else the status text ("404 Not Found").
std::string errorFromBody(std::string_view body, std::string_view status);

}  // namespace quelmo::ipnserver
