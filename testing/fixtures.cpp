#include "testing/fixtures.h"

#include <chrono>

#include "lib/format.h"

namespace quelmo::testing {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr char kSuffix[] = "ovrel.example";

std::string Ago(const lib::Time& now, lib::Duration d) { return now.Add(-d).UTC().FormatRFC3339(); }

struct Peer {
  std::string id{};
  uint64_t key{};
  std::string host{};
  std::string dns{};  // first label; empty: the host name
  std::string os{};
  std::vector<std::string> ips{};
  bool online = true;
  bool active = false;
  std::string cur_addr{};
  std::string relay{};
  std::optional<lib::Duration> handshake{};  // how long ago
  std::optional<lib::Duration> seen{};
  int64_t rx = 0;
  int64_t tx = 0;
  std::vector<std::string> tags{};
  bool exit_option = false;
};

Json PeerJSON(const Peer& p, const lib::Time& now) {
  const std::string label = p.dns.empty() ? p.host : p.dns;
  Json j = {{"ID", p.id},           {"PublicKey", NodeKeyText(p.key)},
            {"HostName", p.host},   {"DNSName", label + "." + kSuffix + "."},
            {"OvrelIPs", p.ips},    {"Online", p.online},
            {"RxBytes", p.rx},      {"TxBytes", p.tx},
            {"InNetworkMap", true}, {"InRidavIZE", true}};
  if (!p.os.empty()) j["OS"] = p.os;
  if (!p.tags.empty()) j["Tags"] = p.tags;
  if (p.active) j["Active"] = true;
  if (p.exit_option) j["ExitNodeOption"] = true;
  if (!p.cur_addr.empty()) j["CurAddr"] = p.cur_addr;
  if (!p.relay.empty()) j["Relay"] = p.relay;
  if (p.handshake) j["LastHandshake"] = Ago(now, *p.handshake);
  if (p.seen) j["LastSeen"] = Ago(now, *p.seen);
  return j;
}

std::vector<Peer> OfficePeers() {
  constexpr int64_t kMiB = 1 << 20;
  return {
      {.id = "nNas4CNTRL",
       .key = 4,
       .host = "nas",
       .os = "linux",
       .ips = {"100.64.0.4"},
       .active = true,
       .cur_addr = "192.168.1.20:41641",
       .relay = "fra",
       .handshake = seconds(12),
       .seen = seconds(3),
       .rx = 1288 * kMiB,
       .tx = 96 * kMiB,
       .tags = {"tag:storage"}},
      {.id = "nPhone2CNTRL",
       .key = 2,
       .host = "phone",
       .os = "android",
       .ips = {"100.64.0.2", "fd7a:115c:a1e0::2"},
       .active = true,
       .relay = "tok",
       .handshake = seconds(25),
       .seen = seconds(8),
       .rx = 3565158,
       .tx = 831488},
      {.id = "nHkgw5CNTRL",
       .key = 5,
       .host = "hk-gateway",
       .os = "linux",
       .ips = {"100.64.0.5"},
       .active = true,
       .cur_addr = "203.0.113.45:41641",
       .relay = "hkg",
       .handshake = minutes(1) + seconds(30),
       .seen = seconds(5),
       .rx = 742 * kMiB,
       .tx = 58 * kMiB,
       .tags = {"tag:exit"},
       .exit_option = true},
      {.id = "nBuild6CNTRL",
       .key = 6,
       .host = "build-runner",
       .os = "linux",
       .ips = {"100.64.0.6"},
       .relay = "fra",
       .handshake = minutes(47),
       .seen = minutes(2),
       .rx = 5 * kMiB + 1536,
       .tx = 20480,
       .tags = {"tag:ci", "tag:linux"},
       .exit_option = true},
      {.id = "nIpad7CNTRL",
       .key = 7,
       .host = "ipad",
       .os = "iOS",
       .ips = {"100.64.0.7"},
       .relay = "tok",
       .seen = minutes(9)},
      {.id = "nLab8CNTRL",
       .key = 8,
       .host = "lab-v6",
       .os = "linux",
       .ips = {"fd7a:115c:a1e0::8"},
       .active = true,
       .cur_addr = "[2001:db8::8]:41641",
       .handshake = seconds(40),
       .seen = seconds(10),
       .rx = 912,
       .tx = 1400},
      {.id = "nPrint9CNTRL", .key = 9, .host = "printer-bridge", .seen = hours(1)},
      {.id = "nDesk3CNTRL",
       .key = 3,
       .host = "desk",
       .os = "windows",
       .ips = {"100.64.0.3"},
       .online = false,
       .handshake = hours(73),
       .seen = hours(72)},
      {.id = "nMedia10CNTRL",
       .key = 10,
       .dns = "media-box",
       .os = "linux",
       .ips = {"100.64.0.10"},
       .online = false},
  };
}

}  // namespace

std::string NodeKeyText(uint64_t n) { return lib::Sprintf("nodekey:%064x", n); }

Json OfficeStatus(lib::Time now, std::string_view backend_state, bool tun, ExitNodeCase exit) {
  Json peers = Json::object();
  for (Peer& p : OfficePeers()) {
    if (p.host == "hk-gateway" && exit == ExitNodeCase::kOffline) p.online = false;
    Json j = PeerJSON(p, now);
    if (p.host == "hk-gateway" && exit != ExitNodeCase::kNone) j["ExitNode"] = true;
    peers[NodeKeyText(p.key)] = j;
  }
  Json st = {
      {"Username", "yuki@example.com"},
      {"BackendState", backend_state},
      {"Version", "1.80.2-stand-in"},
      {"OvrelIPs", {"100.64.0.1", "fd7a:115c:a1e0::1"}},
      {"Self",
       {{"ID", 1},
        {"StableID", "nLaptop1CNTRL"},
        {"Name", std::string("laptop.") + kSuffix + "."},
        {"User", 1},
        {"Key", NodeKeyText(1)},
        {"Machine", lib::Sprintf("mkey:%064x", 1)},
        {"DiscoKey", lib::Sprintf("discokey:%064x", 1)},
        {"Addresses", {"100.64.0.1/32", "fd7a:115c:a1e0::1/128"}},
        {"Hostinfo", {{"Hostname", "laptop"}, {"OS", "windows"}}},
        {"Created", "2025-11-03T08:15:00Z"},
        {"Online", true}}},
      {"RidavIZESuffix", kSuffix},
      {"CurrentOvrelnet", {{"Name", "example-office"}, {"RidavIZESuffix", kSuffix}}},
      {"Peer", peers},
      {"User", {{"1", {{"ID", 1}, {"LoginName", "yuki@example.com"}, {"DisplayName", "Yuki"}}}}},
  };
  if (tun) st["TUN"] = true;
  if (exit != ExitNodeCase::kNone) {
    st["ExitNodeStatus"] = {{"ID", "nHkgw5CNTRL"},
                            {"Name", "hk-gateway"},
                            {"Approved", exit != ExitNodeCase::kUnapproved},
                            {"Online", exit != ExitNodeCase::kOffline},
                            {"OvrelIPs", {"100.64.0.5"}}};
  }
  return st;
}

std::map<std::string, std::vector<Json>> OfficePings() {
  auto answer = [](std::string ip, int64_t latency_ns, int64_t region, std::string endpoint) {
    Json j = {{"IP", ip}, {"Latency", latency_ns}, {"Type", "disco"}};
    if (region != 0) j["DERPRegionID"] = region;
    if (!endpoint.empty()) j["Endpoint"] = endpoint;
    return j;
  };
  std::map<std::string, std::vector<Json>> pings;
  pings["100.64.0.4"] = {answer("100.64.0.4", 1843000, 0, "192.168.1.20:41641")};
  pings["100.64.0.2"] = {answer("100.64.0.2", 48217000, 3, "")};
  pings["fd7a:115c:a1e0::2"] = {answer("fd7a:115c:a1e0::2", 51090000, 3, "")};
  pings["100.64.0.5"] = {answer("100.64.0.5", 38460000, 0, "203.0.113.45:41641")};
  pings["100.64.0.6"] = {answer("100.64.0.6", 1312400000, 4, "")};
  pings["100.64.0.7"] = {answer("100.64.0.7", 61750000, 3, "")};
  pings["fd7a:115c:a1e0::8"] = {answer("fd7a:115c:a1e0::8", 4120000, 0, "[2001:db8::8]:41641")};
  pings["100.64.0.3"] = {
      Json{{"IP", "100.64.0.3"}, {"Err", "timeout waiting for pong"}, {"Type", "disco"}}};
  return pings;
}

DaemonState OfficeState() {
  DaemonState s = DaemonState::Default();
  s.status = OfficeStatus(lib::Time::Now());
  s.pings = OfficePings();
  return s;
}

DaemonState TrialState() {
  DaemonState s = OfficeState();
  const std::string text = "https://example.com/meeting at 15:00, room 4";
  const std::string name = "文字 5e1f0c2a.txt";
  s.files[name] = text;
  s.inbox.push_back({{"name", name},
                     {"size", text.size()},
                     {"from", "phone"},
                     {"received", "2026-01-02T03:06:40Z"},
                     {"text", true},
                     {"preview", text}});
  s.targets.insert(s.targets.begin(), Json{{"name", "nas"},
                                           {"dnsName", std::string("nas.") + kSuffix + "."},
                                           {"address", "100.64.0.4"},
                                           {"os", "linux"},
                                           {"online", true}});
  return s;
}

Json LargeStatus(int n, lib::Time now) {
  static const char* const kOS[] = {"linux", "windows", "android", "iOS", "macOS"};
  static const char* const kRelays[] = {"fra", "tok", "hkg", "nyc"};
  Json st = OfficeStatus(now);
  Json peers = Json::object();
  for (int i = 0; i < n; i++) {
    Peer p;
    p.id = lib::Sprintf("nGen%dCNTRL", i);
    p.key = static_cast<uint64_t>(1000 + i);
    p.host = lib::Sprintf("host-%05d", i);
    p.os = kOS[i % 5];
    p.ips = {lib::Sprintf("100.%d.%d.%d", 64 + (i >> 16), (i >> 8) & 255, i & 255)};
    p.online = i % 7 != 0;
    p.active = p.online && i % 3 == 0;
    if (p.online && i % 2 == 0) p.cur_addr = lib::Sprintf("198.51.100.%d:41641", i % 250 + 1);
    if (p.online) p.relay = kRelays[i % 4];
    if (i % 11 != 0) p.handshake = seconds(i % 86400 + 1);
    p.seen = seconds(i % 3600 + 1);
    p.rx = int64_t{i} * 7919;
    p.tx = int64_t{i} * 3571;
    if (i % 5 == 0) p.tags = {"tag:fleet"};
    p.exit_option = i % 97 == 0;
    peers[NodeKeyText(p.key)] = PeerJSON(p, now);
  }
  st["Peer"] = std::move(peers);
  return st;
}

}  // namespace quelmo::testing
