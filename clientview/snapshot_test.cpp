/*
 * Checks Snapshot::Filter against a fixed four-row table. It covers case folding, trimmed queries,
 * address and OS matches and the online-only switch, and confirms that filtering leaves the source
 * and the other fields alone. It also checks that no matches marshal as an empty Peers array, and
 * that Summary lays out its lines for an unbuilt and a filled snapshot.
 */
#include "clientview/snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientview/build.h"
#include "lib/json/codec.h"

namespace quelmo::clientview {
namespace {

Peer Row(std::string id, std::string name, std::string dns, std::string address, std::string os,
         bool online) {
  Peer p;
  p.ID = std::move(id);
  p.Name = std::move(name);
  p.DNSName = std::move(dns);
  p.Address = std::move(address);
  p.OS = std::move(os);
  p.Online = online;
  return p;
}

// n2 is both a peer and the only exit node, so each case can check that ExitNodes survives
// filtering; n4's address is the em dash placeholder.
Snapshot Rows() {
  Snapshot s;
  s.Label = "已连接";
  s.ExitNodes.emplace();
  s.ExitNodes->push_back({"n2", "Linux-Box", "100.64.0.2", true});
  s.Peers = {
      Row("n1", "nas", "nas.ovrel.example", "100.64.0.4", "linux", true),
      Row("n2", "Linux-Box", "box.ovrel.example", "100.64.0.2", "windows", false),
      Row("n3", "phone", "phone.ovrel.example", "fd7a::3", "android", true),
      Row("n4", "ÉCOLE", "ecole.ovrel.example", "—", "macOS", false),
  };
  return s;
}

std::vector<std::string> Names(const Snapshot& s) {
  std::vector<std::string> names;
  for (const Peer& p : s.Peers) names.push_back(p.Name);
  return names;
}

TEST(FilterTest, Rows) {
  using Names_ = std::vector<std::string>;
  struct Case {
    std::string query;
    bool online;
    Names_ want;
  };
  // Trace: "  LINUX \t" trims to a query matching nas by OS and Linux-Box by name; with online
  // set, Linux-Box drops out because it is offline.
  const Case cases[] = {
      {"", false, {"nas", "Linux-Box", "phone", "ÉCOLE"}},
      {"  LINUX \t", false, {"nas", "Linux-Box"}},  // OS of one, name of the other
      {"LINUX", true, {"nas"}},
      {"box.ovrel", false, {"Linux-Box"}},
      {"100.64.0.", false, {"nas", "Linux-Box"}},
      {"FD7A::", false, {"phone"}},
      {"école", false, {"ÉCOLE"}},
      {"—", false, {"ÉCOLE"}},
      {"nas nas.ovrel", false, {"nas"}},  // the parts are joined with blanks
      {"", true, {"nas", "phone"}},
      {"macos", true, {}},
  };
  const Snapshot s = Rows();
  for (const Case& c : cases) {
    Snapshot f = s.Filter(c.query, c.online);
    EXPECT_EQ(Names(f), c.want) << "query " << c.query << " online " << c.online;
    EXPECT_EQ(f.Label, s.Label);
    EXPECT_EQ(f.ExitNodes->size(), 1u);
  }
  EXPECT_EQ(Names(s), (Names_{"nas", "Linux-Box", "phone", "ÉCOLE"}))
      << "the original is untouched";
}

TEST(FilterTest, NoRowsIsAnEmptyList) {
  // No row contains the query, so Peers is empty, and the marshalled JSON must hold an empty array
  // for it.
  Snapshot f = Rows().Filter("nothing like this", false);
  const std::string json = lib::json::Marshal(f);
  EXPECT_NE(json.find(R"("Peers":[])"), std::string::npos) << json;
}

TEST(SummaryTest, Lines) {
  // Build with no status gives the defaults: em dashes for device, address and network, an empty
  // DNS name and traffic line, and the default health line.
  Snapshot s = Build(nullptr);
  EXPECT_EQ(s.Summary(),
            "服务未就绪\n设备：—\n地址：—\n域名：\n网络：—\n\n健康信息：正常\n请确认 Quelmo "
            "服务已启动。");

  s.Label = "已连接 · 需要处理";
  s.Node = "laptop";
  s.Address = "100.64.0.1";
  s.DNSName = "laptop.ovrel.example";
  s.Network = "office";
  s.Traffic = "出口上网 · hk";
  // Two health entries come out on two lines under one label, so this summary has nine lines
  // instead of eight.
  s.Health = {"DNS 配置失败", "时钟偏差过大"};
  s.Hint = "提示";
  EXPECT_EQ(s.Summary(),
            "已连接 · 需要处理\n设备：laptop\n地址：100.64.0.1\n域名：laptop.ovrel.example\n"
            "网络：office\n出口上网 · hk\n健康信息：DNS 配置失败\n时钟偏差过大\n提示");
}

}  // namespace
}  // namespace quelmo::clientview
