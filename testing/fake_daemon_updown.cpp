#include <string>

#include "testing/fake_daemon.h"
#include "testing/fake_daemon_routes.h"

namespace quelmo::testing {
namespace {

void BecomeRunning(DaemonState& s) {
  s.status["BackendState"] = "Running";
  if (s.joined_status.is_object()) {
    for (auto it = s.joined_status.begin(); it != s.joined_status.end(); ++it) {
      s.status[it.key()] = it.value();
    }
    s.joined_status = nullptr;
  }
  // The node goes by the name it was brought up with.
  const std::string name = s.prefs.value("Hostname", "");
  Json& self = s.status["Self"];
  if (!name.empty() && self.is_object()) {
    const std::string old = self.value("Name", "");
    const size_t dot = old.find('.');
    self["Name"] = name + (dot == std::string::npos ? "" : old.substr(dot));
  }
}

// Where a node goes once POST /localapi/up has been applied.
void EnterAfterUp(DaemonState& s) {
  using Outcome = UpBehavior::Outcome;
  if (!s.info.value("HasSavedRegistration", false)) {
    s.status["BackendState"] = "NeedsLogin";
    return;
  }
  switch (s.up.outcome) {
    case Outcome::kRun:
      s.starting_left = s.up.starting_reads;
      if (s.starting_left > 0) {
        s.status["BackendState"] = "Starting";
      } else {
        BecomeRunning(s);
      }
      return;
    case Outcome::kNeedsMachineAuth:
      s.status["BackendState"] = "NeedsMachineAuth";
      return;
    case Outcome::kStayStarting:
      s.status["BackendState"] = "Starting";
      return;
    case Outcome::kStayStopped:
      s.status["BackendState"] = "Stopped";
      return;
  }
}

}  // namespace

void AdvanceStarting(DaemonState& s) {
  if (s.status.value("BackendState", "") != "Starting" ||
      s.up.outcome != UpBehavior::Outcome::kRun) {
    return;
  }
  if (s.starting_left > 0) {
    s.starting_left--;
  } else {
    BecomeRunning(s);
  }
}

void AddUpDownRoutes(FakeDaemon& daemon) {
  daemon.Handle(
      "POST", "/localapi/up", [d = &daemon](const httplib::Request& req, httplib::Response& res) {
        Json body;
        if (!ParseBody(req, res, body)) return;
        const FakeDaemon::Registrar registrar = d->registrar();
        d->WithState([&](DaemonState& s) {
          if (body.contains("Prefs") && body["Prefs"].is_object()) s.prefs = body["Prefs"];
          Json config = body.value("Config", Json::object());
          if (config.contains("ControlURL")) {
            s.info["ControlURL"] = config["ControlURL"];
            // The server the node now uses is what its preferences name.
            if (s.prefs.value("ControlURL", "").empty())
              s.prefs["ControlURL"] = config["ControlURL"];
          }
          if (config.contains("ControlKey")) s.info["ControlKey"] = config["ControlKey"];
          // A userspace data plane has no TUN device and offers a SOCKS5 proxy instead.
          if (const std::string mode = config.value("TUNMode", ""); !mode.empty()) {
            const bool tun = mode != "userspace";
            s.info["TUN"] = tun;
            s.status["TUN"] = tun;
            if (s.joined_status.is_object()) s.joined_status["TUN"] = tun;
            if (tun) {
              s.info.erase("ProxyAddrs");
            } else {
              s.info["ProxyAddrs"] = Json::array({"127.0.0.1:1055"});
            }
          }
          const std::string auth_key = config.value("AuthKey", "");
          if (s.up.drop_registration && auth_key.empty()) {
            s.up.drop_registration = false;
            s.info["HasSavedRegistration"] = false;
          }
          // A server may take nodes without a credential; only it can say.
          if (!auth_key.empty() || (registrar && !s.info.value("HasSavedRegistration", false))) {
            const std::string refusal = registrar
                                            ? registrar(s.info.value("ControlURL", ""),
                                                        s.info.value("ControlKey", ""), auth_key)
                                            : "";
            if (refusal.empty()) {
              s.info["HasSavedRegistration"] = true;
              s.status.erase("Health");
            } else {
              s.status["Health"] = Json::array({refusal});
            }
          }
          s.info["HasSavedPrefs"] = true;
          s.prefs["WantRunning"] = true;
          s.prefs["LoggedOut"] = false;
          EnterAfterUp(s);
        });
        ReplyAck(res);
      });

  daemon.Handle("POST", "/localapi/down",
                [d = &daemon](const httplib::Request&, httplib::Response& res) {
                  d->WithState([](DaemonState& s) {
                    s.prefs["WantRunning"] = false;
                    s.status["BackendState"] = "Stopped";
                  });
                  ReplyAck(res);
                });

  daemon.Handle("POST", "/localapi/logout",
                [d = &daemon](const httplib::Request&, httplib::Response& res) {
                  d->WithState([](DaemonState& s) {
                    s.info["HasSavedRegistration"] = false;
                    s.prefs["LoggedOut"] = true;
                    s.prefs["WantRunning"] = false;
                    s.status["BackendState"] = "NeedsLogin";
                  });
                  ReplyAck(res);
                });
}

}  // namespace quelmo::testing
