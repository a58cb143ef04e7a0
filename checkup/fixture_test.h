// Statuses and callbacks for the checkup tests. The fakes are safe to call
// from several probe tasks at once and end with their context, as the real
// callbacks do.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "checkup/checkup.h"
#include "lib/format.h"
#include "lib/netip.h"

namespace quelmo::checkup::fixture {

inline lib::netip::Addr addr(const std::string& s) { return lib::netip::ParseAddr(s).value; }

struct Peer {
  std::string host;
  std::string ip;  // empty: no mesh address
  bool online = true;
  bool active = false;
  std::string curAddr = "";
};

// A status in `state` with the peers; map keys run against the list order so
// that nothing may rely on the map's order.
inline ipn::Status status(const char* state, const std::vector<Peer>& peers = {}) {
  ipn::Status st;
  st.BackendState = state;
  st.OvrelIPs = {addr("100.64.0.1")};
  for (size_t i = 0; i < peers.size(); ++i) {
    key::KeyBytes raw{};
    raw[0] = static_cast<uint8_t>(200 - i);
    ipn::PeerStatus p;
    p.HostName = peers[i].host;
    if (!peers[i].ip.empty()) p.OvrelIPs = {addr(peers[i].ip)};
    p.Online = peers[i].online;
    p.Active = peers[i].active;
    p.CurAddr = peers[i].curAddr;
    st.Peer[key::NodePublic::FromRaw32(raw)] = p;
  }
  return st;
}

// Ping answers by address; an address without one fails. Each answer list is
// served in turn, the last one repeated. The function it hands out shares the
// pinger's state, so it may outlive the pinger.
class FakePinger {
 public:
  struct Answer {
    lib::Duration latency{0};
    int64_t region = 0;
    std::string err = "";  // the answer's Err
    bool fails = false;    // the call itself fails
    lib::Duration delay{0};
  };

  void set(const std::string& ip, std::vector<Answer> answers) {
    std::lock_guard<std::mutex> lock(s_->mu);
    s_->answers[ip] = std::move(answers);
  }

  PingFunc func() const {
    return [s = s_](const lib::Context& ctx, const std::string& ip) {
      Answer a;
      {
        std::lock_guard<std::mutex> lock(s->mu);
        size_t n = s->calls[ip]++;
        auto it = s->answers.find(ip);
        if (it == s->answers.end()) {
          a.fails = true;
        } else {
          a = it->second[std::min(n, it->second.size() - 1)];
        }
      }
      using R = lib::Result<ovrelcfg::PingResult>;
      if (lib::Error e = ctx.Sleep(a.delay)) return R{{}, e};
      if (a.fails) return R{{}, lib::Errorf("ping %s: no route", ip)};
      ovrelcfg::PingResult res;
      res.IP = ip;
      res.Latency = a.latency;
      res.DERPRegionID = a.region;
      res.Err = a.err;
      return R{res, {}};
    };
  }

  std::map<std::string, int> calls() const {
    std::lock_guard<std::mutex> lock(s_->mu);
    return s_->calls;
  }

 private:
  struct State {
    std::mutex mu;
    std::map<std::string, std::vector<Answer>> answers;
    std::map<std::string, int> calls;
  };
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

inline LookupFunc lookupAnswers(std::map<std::string, std::vector<std::string>> answers) {
  return [answers](const lib::Context&, const std::string& host) {
    using R = lib::Result<std::vector<std::string>>;
    auto it = answers.find(host);
    if (it == answers.end()) return R{{}, lib::Errorf("lookup %s: no such host", host)};
    return R{it->second, {}};
  };
}

}  // namespace quelmo::checkup::fixture
