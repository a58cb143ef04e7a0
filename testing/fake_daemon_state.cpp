#include <string>
#include <utility>

#include "testing/fake_daemon.h"

namespace quelmo::testing {
namespace {

Json Peer(const std::string& id, const std::string& key, const std::string& host,
          const std::string& ip, const std::string& os, const std::string& cur_addr,
          const std::string& relay) {
  return {{"ID", id},
          {"PublicKey", key},
          {"HostName", host},
          {"DNSName", host + ".ovrel.example."},
          {"OS", os},
          {"OvrelIPs", {ip}},
          {"Online", true},
          {"Active", true},
          {"RxBytes", 123456},
          {"TxBytes", 654321},
          {"CurAddr", cur_addr},
          {"Relay", relay},
          {"InNetworkMap", true},
          {"InRidavIZE", true}};
}

}  // namespace

DaemonState DaemonState::Default() {
  const std::string hex(64, 'a');
  DaemonState s;
  s.status = {
      {"BackendState", "Running"},
      {"Version", s.version},
      {"TUN", true},
      {"OvrelIPs", {"100.64.0.1"}},
      {"Self",
       {{"ID", 1},
        {"StableID", "nSelf"},
        {"Name", "laptop.ovrel.example."},
        {"Key", "nodekey:" + hex}}},
      {"RidavIZESuffix", "ovrel.example"},
      {"Peer",
       {{"nodekey:" + std::string(64, 'b'),
         Peer("nPhone", "nodekey:" + std::string(64, 'b'), "phone", "100.64.0.2", "android",
              "192.0.2.10:41641", "")},
        {"nodekey:" + std::string(64, 'c'), Peer("nDesk", "nodekey:" + std::string(64, 'c'), "desk",
                                                 "100.64.0.3", "windows", "", "fra")}}},
      {"NetInfo",
       {{"MappingVariesByDestIP", false},
        {"WorkingUDP", true},
        {"WorkingIPv6", false},
        {"UPnP", false},
        {"PMP", false},
        {"PCP", false},
        {"PreferredDERP", 1}}},
  };
  s.prefs = {{"ControlURL", "https://control.ovrel.example"},
             {"ControlKey", "controlkey:" + std::string(64, '0')},
             {"WantRunning", true},
             {"CorpDNS", true},
             {"NetfilterMode", "on"}};
  s.info = {{"Version", s.version},
            {"HasSavedPrefs", true},
            {"HasSavedRegistration", true},
            {"StateDir", "/var/lib/quelmod"},
            {"ControlURL", "https://control.ovrel.example"},
            {"ControlKey", "controlkey:" + std::string(64, 'd')},
            {"MachineKey", "mkey:" + std::string(64, 'e')},
            {"TUN", true}};
  s.netcheck = {{"UDPv4", true},
                {"UDPv6", false},
                {"MappingVariesByDestIP", false},
                {"PublicV4", "198.51.100.7:41641"},
                {"PublicV6", ""},
                {"LocalEndpoints", {"192.168.1.20:41641", "[fd00::20]:41641"}},
                {"PreferredDERP", 1},
                {"RegionLatency", {{"1", 12000000}, {"2", 48000000}, {"3", 0}}},
                {"Errors", {{"3", "no answer from the relay within 5s"}}},
                {"CheckedAt", "2026-12-16T09:30:00Z"}};
  s.cert = {{"name", "laptop.ovrel.example"},
            {"notAfter", "2030-01-01T00:00:00Z"},
            {"certPEM", "-----BEGIN CERTIFICATE-----\nstand-in\n-----END CERTIFICATE-----\n"},
            {"keyPEM", "-----BEGIN PRIVATE KEY-----\nstand-in\n-----END PRIVATE KEY-----\n"}};
  s.pings["100.64.0.2"] = {Json{{"IP", "100.64.0.2"},
                                {"Latency", 3000000},
                                {"Endpoint", "192.0.2.10:41641"},
                                {"Type", "disco"}}};
  s.pings["100.64.0.3"] = {
      Json{{"IP", "100.64.0.3"}, {"Latency", 41000000}, {"DERPRegionID", 1}, {"Type", "disco"}}};
  s.targets = Json::array({{{"name", "phone"},
                            {"dnsName", "phone.ovrel.example."},
                            {"address", "100.64.0.2"},
                            {"os", "android"},
                            {"online", true}},
                           {{"name", "desk"},
                            {"dnsName", "desk.ovrel.example."},
                            {"address", "100.64.0.3"},
                            {"os", "windows"},
                            {"online", false}}});
  s.files["notes.txt"] = "hello from phone\n";
  s.inbox = Json::array({{{"name", "notes.txt"},
                          {"size", 17},
                          {"from", "phone"},
                          {"received", "2026-01-02T03:04:05Z"}}});
  return s;
}

DaemonState NeverJoined(DaemonState joined) {
  DaemonState s = std::move(joined);
  s.joined_status = s.status;
  s.joined_status.erase("BackendState");
  s.status = {{"BackendState", "NeedsLogin"}, {"Version", s.version}, {"TUN", true}};
  s.prefs = {{"CorpDNS", true}, {"NetfilterMode", "on"}};
  s.info = {{"Version", s.version},
            {"StateDir", s.info.value("StateDir", "")},
            {"MachineKey", s.info.value("MachineKey", "")},
            {"TUN", true}};
  return s;
}

}  // namespace quelmo::testing
