#include "cli/redact.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "types/ipn/status.h"

namespace quelmo::cli {
namespace {

namespace json = lib::json;

TEST(KeyLabel, StableAndDistinct) {
  const std::string a = "nodekey:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string b = "nodekey:fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
  // The first 4 bytes of the SHA-256 of the whole text, prefix included.
  EXPECT_EQ(KeyLabel(a), "<key:73dd9ee9>");
  EXPECT_EQ(KeyLabel(b), "<key:fafc480b>");
  EXPECT_EQ(KeyLabel("mkey:00"), "<key:cb459d24>");
}

TEST(RedactKeys, MemberNames) {
  const char* redacted[] = {"Key",
                            "AuthKey",
                            "Machine",
                            "NodeKey",
                            "DiscoKey",
                            "PublicKey",
                            "MachineKey",
                            "KeySignature",
                            "NetworkLockKey",
                            "PrivateNodeKey",
                            "OldPrivateNodeKey"};
  for (const char* name : redacted) {
    json::Value in = {{name, {{"anything", 1}}}};
    EXPECT_EQ(RedactKeys(in), json::Value({{name, "<redacted>"}})) << name;
  }

  const char* renamed[] = {"nodekey:00", "mkey:00",     "discokey:00",     "controlkey:00",
                           "privkey:00", "mprivkey:00", "discoprivkey:00", "controlprivkey:00"};
  for (const char* name : renamed) {
    json::Value in = {{name, {{"Key", "x"}, {"Name", "y"}}}};
    json::Value want = {{KeyLabel(name), {{"Key", "<redacted>"}, {"Name", "y"}}}};
    EXPECT_EQ(RedactKeys(in), want) << name;
  }

  // Names only close to the rules, and key texts held as plain values.
  json::Value untouched = {{"key", "nodekey:00"},
                           {"PublicKeys", "nodekey:00"},
                           {"nodekey", 1},
                           {"Nodekey:00", 2},
                           {"Keys", json::Value::array({"nodekey:00", "mkey:00"})}};
  EXPECT_EQ(RedactKeys(untouched), untouched);
}

TEST(RedactKeys, URLPasswordsInValuesAndNames) {
  const json::Value in = {
      {"ControlURL", "https://u:pw-1@h/"},
      {"Health", json::Value::array({"cannot reach http://u:pw-2@h:80/key"})},
      {"Servers", {{"https://u:pw-3@h", {{"Name", "https://u@h"}}}}},
  };
  const json::Value want = {
      {"ControlURL", "https://u:<redacted>@h/"},
      {"Health", json::Value::array({"cannot reach http://u:<redacted>@h:80/key"})},
      {"Servers", {{"https://u:<redacted>@h", {{"Name", "https://u@h"}}}}},
  };
  EXPECT_EQ(RedactKeys(in), want);
}

// A small status-like record: member order differs from name order, peers are
// keyed by node key, and a list holds objects with keys.
struct TestPeer {
  std::string HostName;
  std::string DNSName;
  std::string PublicKey;
  int64_t RxBytes = 0;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("HostName", s.HostName);
    v("DNSName", s.DNSName);
    v("PublicKey", s.PublicKey);
    v("RxBytes", s.RxBytes);
  }
};

struct TestEndpoint {
  std::string Addr;
  std::string Key;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Addr", s.Addr);
    v("Key", s.Key);
  }
};

struct TestStatus {
  std::string Version;
  std::map<std::string, TestPeer> Peer;
  std::string Machine;
  std::optional<std::string> NodeKey;
  std::vector<TestEndpoint> Endpoints;
  std::string Comment;
  std::string KeyText;
  int64_t RxTotal = 0;
  json::RawMessage Big;
  double Latency = 0;
  bool Online = false;
  std::optional<TestPeer> Self;
  std::string extra;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Version", s.Version);
    v("Peer", s.Peer);
    v("Machine", s.Machine);
    v("NodeKey", s.NodeKey);
    v("Endpoints", s.Endpoints);
    v("Comment", s.Comment);
    v("KeyText", s.KeyText);
    v("RxTotal", s.RxTotal);
    v("Big", s.Big);
    v("Latency", s.Latency);
    v("Online", s.Online);
    v("Self", s.Self);
    v("extra", s.extra);
  }
};

TEST(MarshalRedacted, StatusLikeDocument) {
  const std::string k1 = "nodekey:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string k2 = "nodekey:fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
  TestStatus st;
  st.Version = "1.2.3";
  st.Peer[k2] = {"db", "db.lan.", k2, 0};
  st.Peer[k1] = {"web", "web.lan.", k1, 1234};
  st.Machine = "mkey:00";
  st.Endpoints = {{"192.0.2.1:41641", "discokey:01"}, {"[2001:db8::1]:41641", "discokey:02"}};
  st.Comment = "a < b && c > d";
  st.KeyText = k1;
  st.RxTotal = (int64_t{1} << 53) + 1;
  st.Big.text = "1000000000000000000000";
  st.Latency = 0.25;
  st.Online = true;
  st.extra = "last";

  lib::Result<std::string> got = MarshalRedacted(st);
  ASSERT_FALSE(got.err) << got.err.message();
  EXPECT_EQ(got.value, R"({
  "Big": 1e+21,
  "Comment": "a < b && c > d",
  "Endpoints": [
    {
      "Addr": "192.0.2.1:41641",
      "Key": "<redacted>"
    },
    {
      "Addr": "[2001:db8::1]:41641",
      "Key": "<redacted>"
    }
  ],
  "KeyText": "nodekey:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
  "Latency": 0.25,
  "Machine": "<redacted>",
  "NodeKey": "<redacted>",
  "Online": true,
  "Peer": {
    "<key:73dd9ee9>": {
      "DNSName": "web.lan.",
      "HostName": "web",
      "PublicKey": "<redacted>",
      "RxBytes": 1234
    },
    "<key:fafc480b>": {
      "DNSName": "db.lan.",
      "HostName": "db",
      "PublicKey": "<redacted>",
      "RxBytes": 0
    }
  },
  "RxTotal": 9007199254740992,
  "Self": null,
  "Version": "1.2.3",
  "extra": "last"
})");
}

// Every member name anywhere in a generic value.
void CollectNames(const json::Value& v, std::vector<std::string>& out) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) out.push_back(it.key());
  }
  if (v.is_structured()) {
    for (const json::Value& e : v) CollectNames(e, out);
  }
}

TEST(MarshalRedacted, RealStatusHidesPeerKeys) {
  ipn::Status st;
  key::KeyBytes raw{};
  for (uint8_t i = 0; i < 3; i++) {
    raw[0] = i + 1;
    ipn::PeerStatus peer;
    peer.PublicKey = key::NodePublic::FromRaw32(raw);
    peer.HostName = "peer" + std::to_string(i);
    st.Peer[peer.PublicKey] = peer;
  }
  lib::Result<std::string> got = MarshalRedacted(st);
  ASSERT_FALSE(got.err) << got.err.message();

  json::Value doc = json::Value::parse(got.value);
  std::vector<std::string> names;
  CollectNames(doc, names);
  for (const std::string& name : names) {
    EXPECT_FALSE(name.starts_with("nodekey:")) << got.value;
  }
  ASSERT_EQ(doc["Peer"].size(), 3u) << got.value;
  for (auto it = doc["Peer"].begin(); it != doc["Peer"].end(); ++it) {
    EXPECT_TRUE(it.key().starts_with("<key:")) << it.key();
    EXPECT_EQ(it.value()["PublicKey"], "<redacted>");
  }
}

TEST(RedactJSON, ReportsUndecodableInput) {
  lib::Result<std::string> got = RedactJSON("{\"a\":");
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err.message(), "decoding JSON for redaction: unexpected end of JSON input");
}

}  // namespace
}  // namespace quelmo::cli
