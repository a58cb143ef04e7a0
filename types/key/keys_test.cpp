/*
 * Tests the key types against fixed 32-byte inputs: their prefixed text forms, case-insensitive
 * parsing, the exact error messages for bad text and bad binary lengths, the every-byte zero
 * check, the machine key short form, and JSON encoding both as values and as object member names.
 * Sequence supplies bytes 0 to 31 and kSequenceHex their lowercase hex, so most expected strings
 * are a prefix plus that text. Each failure test also checks that the key keeps the value it had
 * before.
 */
#include "types/key/keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/json/decode.h"

namespace quelmo::key {
namespace {

namespace json = lib::json;

// Bytes 0, 1, ..., 31, so each byte's position shows in its hex: byte 10 is "0a" and byte 31 is
// "1f".
KeyBytes Sequence() {
  KeyBytes b{};
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>(i);
  return b;
}

// Lowercase hex of Sequence(), two digits per byte, 64 in all.
const std::string kSequenceHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Turns the hex letters a-f into A-F and leaves the digits 0-9 as they are.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(c));
  return s;
}

TEST(Key, TextForms) {
  const KeyBytes b = Sequence();
  EXPECT_EQ(NodePublic::FromRaw32(b).String(), "nodekey:" + kSequenceHex);
  EXPECT_EQ(MachinePublic::FromRaw32(b).String(), "mkey:" + kSequenceHex);
  EXPECT_EQ(DiscoPublic::FromRaw32(b).String(), "discokey:" + kSequenceHex);
  EXPECT_EQ(ControlPublic::FromRaw32(b).MarshalText(), "controlkey:" + kSequenceHex);
  // A default key is 32 zero bytes, so its text is the prefix followed by 64 zeros.
  EXPECT_EQ(NodePublic().String(), "nodekey:" + std::string(64, '0'));

  // A private key never shows through String, zero or not; MarshalText writes it.
  EXPECT_EQ(NodePrivate().String(), "privkey:REDACTED");
  EXPECT_EQ(NodePrivate::FromRaw32(b).String(), "privkey:REDACTED");
  EXPECT_EQ(NodePrivate::FromRaw32(b).MarshalText(), "privkey:" + kSequenceHex);
}

TEST(Key, UnmarshalTextAcceptsUpperCaseAndWritesLowerCase) {
  NodePublic k;
  // A returned Error that tests false means success; the uppercase digits decode to the same bytes
  // and re-encode as lowercase.
  ASSERT_FALSE(k.UnmarshalText("nodekey:" + Upper(kSequenceHex)));
  EXPECT_EQ(k, NodePublic::FromRaw32(Sequence()));
  EXPECT_EQ(k.MarshalText(), "nodekey:" + kSequenceHex);

  NodePrivate p;
  ASSERT_FALSE(p.UnmarshalText("privkey:" + kSequenceHex));
  EXPECT_EQ(p, NodePrivate::FromRaw32(Sequence()));
}

TEST(Key, UnmarshalTextFailuresLeaveTheKeyUnchanged) {
  // 62 digits are 31 bytes, one short; two more characters make 64, so the last pair is what the
  // cases vary.
  const std::string hex62 = kSequenceHex.substr(0, 62);
  struct Case {
    std::string in;
    std::string want;
  };
  // "nodekey:" passes the prefix check because the text is longer than the prefix; its empty hex
  // then fails only the length check, with 0 bytes. The split literal keeps \x01 from swallowing
  // the following 0 as another hex digit. 0x01 is not printable, so no quoted character follows
  // U+0001.
  const Case node_cases[] = {
      {"nodekey", R"(key: expected "nodekey:" prefix, got "nodekey")"},
      {"nodekey:", "key: nodekey key must be 32 bytes, got 0"},
      {"", R"(key: expected "nodekey:" prefix, got "")"},
      {"mkey:" + kSequenceHex,
       R"(key: expected "nodekey:" prefix, got "mkey:)" + kSequenceHex + "\""},
      {"nodekeyx" + kSequenceHex,
       R"(key: expected "nodekey:" prefix, got "nodekeyx)" + kSequenceHex + "\""},
      {"nodekey:" + hex62 + "zz",
       R"(key: invalid hex in "nodekey": encoding/hex: invalid byte: U+007A 'z')"},
      {"nodekey:" + hex62 + "0",
       R"(key: invalid hex in "nodekey": encoding/hex: odd length hex string)"},
      {"nodekey:" + hex62 + "x",
       R"(key: invalid hex in "nodekey": encoding/hex: invalid byte: U+0078 'x')"},
      {"nodekey:" + hex62 +
           "\x01"
           "0",
       R"(key: invalid hex in "nodekey": encoding/hex: invalid byte: U+0001)"},
      {"nodekey:" + hex62, "key: nodekey key must be 32 bytes, got 31"},
      {"nodekey:" + kSequenceHex + "00", "key: nodekey key must be 32 bytes, got 33"},
  };
  // Every case starts from a nonzero key, so any partial write would show up as a change.
  const NodePublic original = NodePublic::FromRaw32(Sequence());
  for (const Case& c : node_cases) {
    NodePublic k = original;
    EXPECT_EQ(k.UnmarshalText(c.in).message(), c.want) << c.in;
    EXPECT_EQ(k, original) << c.in;
  }

  MachinePublic m;
  EXPECT_EQ(m.UnmarshalText("mkey:" + hex62).message(), "key: mkey key must be 32 bytes, got 31");
  // 63 digits give an odd-length error rather than a length error, because checkHex runs before
  // the byte count is compared.
  EXPECT_EQ(m.UnmarshalText("mkey:" + kSequenceHex.substr(0, 63)).message(),
            R"(key: invalid hex in "mkey": encoding/hex: odd length hex string)");
  EXPECT_TRUE(m.IsZero());

  NodePrivate p;
  // A private key rejects a public key's prefix, and its value stays zero.
  EXPECT_EQ(p.UnmarshalText("nodekey:" + kSequenceHex).message(),
            R"(key: expected "privkey:" prefix, got "nodekey:)" + kSequenceHex + "\"");
  EXPECT_TRUE(p.IsZero());
}

TEST(Key, Binary) {
  const KeyBytes seq = Sequence();
  const std::vector<uint8_t> raw(seq.begin(), seq.end());
  const std::vector<uint8_t> short31(raw.begin(), raw.end() - 1);
  std::vector<uint8_t> long33 = raw;
  long33.push_back(0);

  NodePublic n;
  ASSERT_FALSE(n.UnmarshalBinary(raw));
  EXPECT_EQ(n.MarshalBinary(), Sequence());

  const NodePublic before = n;
  // Binary errors name the key by its kBinaryName ("node public"), not by its text prefix.
  EXPECT_EQ(n.UnmarshalBinary(short31).message(), "key: node public key must be 32 bytes, got 31");
  EXPECT_EQ(n.UnmarshalBinary(long33).message(), "key: node public key must be 32 bytes, got 33");
  EXPECT_EQ(n, before);

  MachinePublic m;
  DiscoPublic d;
  ControlPublic c;
  EXPECT_EQ(m.UnmarshalBinary(short31).message(),
            "key: machine public key must be 32 bytes, got 31");
  EXPECT_EQ(d.UnmarshalBinary(long33).message(), "key: disco public key must be 32 bytes, got 33");
  EXPECT_EQ(c.UnmarshalBinary(short31).message(),
            "key: control public key must be 32 bytes, got 31");
  EXPECT_TRUE(m.IsZero() && d.IsZero() && c.IsZero());
}

// A single 0x80 bit at each position in turn must make the key nonzero, so no byte is skipped by
// either key type.
TEST(Key, IsZeroLooksAtEveryByte) {
  for (size_t i = 0; i < kKeySize; i++) {
    KeyBytes b{};
    b[i] = 0x80;
    EXPECT_FALSE(NodePublic::FromRaw32(b).IsZero()) << i;
    EXPECT_FALSE(NodePrivate::FromRaw32(b).IsZero()) << i;
  }
  EXPECT_TRUE(DiscoPublic().IsZero());
  EXPECT_TRUE(NodePrivate().IsZero());
}

TEST(Key, MachineShortString) {
  EXPECT_EQ(MachinePublic().ShortString(), "<mkey-zero>");
  KeyBytes b{};
  // Seven bytes are given, but only the first six are printed, so 0x67 is dropped.
  const uint8_t head[] = {0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
  std::copy(std::begin(head), std::end(head), b.begin());
  EXPECT_EQ(MachinePublic::FromRaw32(b).ShortString(), "[abcdef012345]");
  // Input shorter than six bytes is printed whole.
  EXPECT_EQ(shortString(std::vector<uint8_t>{0x0a, 0xff}), "[0aff]");
}

// ByKey is left out of the JSON when it is empty, so a default Holder encodes only Node and
// Private.
struct Holder {
  NodePublic Node;
  NodePrivate Private;
  std::map<NodePublic, int> ByKey;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Node", s.Node);
    v("Private", s.Private);
    v("ByKey", s.ByKey, json::kOmitEmpty);
  }
};

TEST(KeyCodec, TextFormAlsoAsObjectKeys) {
  Holder h;
  const std::string zeros(64, '0');
  EXPECT_EQ(json::Marshal(h),
            R"({"Node":"nodekey:)" + zeros + R"(","Private":"privkey:)" + zeros + R"("})");

  // The defaulted ordering compares bytes from the first, so high, which starts with 0xff, sorts
  // after Sequence, which starts with 0x00; the encoded object follows that order.
  KeyBytes high{};
  high[0] = 0xff;
  h.Node = NodePublic::FromRaw32(Sequence());
  h.Private = NodePrivate::FromRaw32(Sequence());
  h.ByKey[NodePublic::FromRaw32(high)] = 2;
  h.ByKey[NodePublic::FromRaw32(Sequence())] = 1;
  const std::string text = json::Marshal(h);
  EXPECT_EQ(text, R"({"Node":"nodekey:)" + kSequenceHex + R"(","Private":"privkey:)" +
                      kSequenceHex + R"(","ByKey":{"nodekey:)" + kSequenceHex +
                      R"(":1,"nodekey:ff)" + std::string(62, '0') + R"(":2}})");

  Holder back;
  ASSERT_FALSE(json::Unmarshal(text, back));
  EXPECT_EQ(back.Node, h.Node);
  EXPECT_EQ(back.Private, h.Private);
  EXPECT_EQ(back.ByKey, h.ByKey);

  // An empty text where a key is expected fails the whole document.
  EXPECT_EQ(json::Unmarshal(R"({"Node":""})", back).message(),
            R"(Node: key: expected "nodekey:" prefix, got "")");
  // The prefix check fails on "mkey:00" before the length is looked at; a number where a key
  // string belongs fails the type check, and both fail the whole document.
  EXPECT_TRUE(json::Unmarshal(R"({"ByKey":{"mkey:00":1}})", back));
  EXPECT_TRUE(json::Unmarshal(R"({"Node":7})", back));
  // null leaves a key as it was.
  ASSERT_FALSE(json::Unmarshal(R"({"Node":null})", back));
  // The earlier failed decode of "" left Node unchanged, so it still holds h.Node.
  EXPECT_EQ(back.Node, h.Node);
}

}  // namespace
}  // namespace quelmo::key
