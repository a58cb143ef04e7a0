// The 32-byte key values exchanged with the daemon and the coordination
// server, and their shared text form: prefix ":" 64 lowercase hex digits.
// The CLI only parses, compares, prints and forwards them.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/error.h"
#include "lib/json/codec.h"

namespace quelmo::key {

inline constexpr size_t kKeySize = 32;
using KeyBytes = std::array<uint8_t, kKeySize>;

// prefix + ":" + lowercase hex of all bytes.
std::string appendText(std::string_view prefix, std::span<const uint8_t> bytes);
// Decodes "<prefix>:<hex>" into exactly size bytes at out; out is written only
// on success.
lib::Error parseHex(std::string_view prefix, std::string_view text, size_t size, uint8_t* out);
// "[" + hex of the first min(6, length) bytes + "]".
std::string shortString(std::span<const uint8_t> bytes);
lib::Error errKeyPrefix(std::string_view text, std::string_view prefix);

// Looks at every byte, so the time taken does not depend on the key.
bool allZero(const KeyBytes& k);

struct NodePublicTag {
  static constexpr std::string_view kPrefix = "nodekey";
  static constexpr std::string_view kBinaryName = "node public";
};
struct MachinePublicTag {
  static constexpr std::string_view kPrefix = "mkey";
  static constexpr std::string_view kBinaryName = "machine public";
};
struct DiscoPublicTag {
  static constexpr std::string_view kPrefix = "discokey";
  static constexpr std::string_view kBinaryName = "disco public";
};
struct ControlPublicTag {
  static constexpr std::string_view kPrefix = "controlkey";
  static constexpr std::string_view kBinaryName = "control public";
};

template <class Tag>
class PublicKey {
 public:
  static constexpr std::string_view kPrefix = Tag::kPrefix;

  PublicKey() = default;
  static PublicKey FromRaw32(const KeyBytes& raw) {
    PublicKey k;
    k.k_ = raw;
    return k;
  }

  bool IsZero() const { return allZero(k_); }
  std::string String() const { return MarshalText(); }
  std::string MarshalText() const { return appendText(kPrefix, k_); }
  // On failure the key keeps its value.
  lib::Error UnmarshalText(std::string_view text) {
    return parseHex(kPrefix, text, kKeySize, k_.data());
  }
  KeyBytes MarshalBinary() const { return k_; }
  lib::Error UnmarshalBinary(std::span<const uint8_t> b);

  // "<mkey-zero>" or "[" + first 6 bytes in hex + "]".
  std::string ShortString() const requires std::is_same_v<Tag, MachinePublicTag> {
    return IsZero() ? "<mkey-zero>" : shortString(k_);
  }

  const KeyBytes& Raw32() const { return k_; }

  friend bool operator==(const PublicKey&, const PublicKey&) = default;
  friend auto operator<=>(const PublicKey&, const PublicKey&) = default;

 private:
  KeyBytes k_{};
};

lib::Error errBinaryLength(std::string_view name, size_t got);

template <class Tag>
lib::Error PublicKey<Tag>::UnmarshalBinary(std::span<const uint8_t> b) {
  if (b.size() != kKeySize) return errBinaryLength(Tag::kBinaryName, b.size());
  std::copy(b.begin(), b.end(), k_.begin());
  return {};
}

using NodePublic = PublicKey<NodePublicTag>;
using MachinePublic = PublicKey<MachinePublicTag>;
using DiscoPublic = PublicKey<DiscoPublicTag>;
using ControlPublic = PublicKey<ControlPublicTag>;

// A node's private key. Ordinary formatting never shows it: String is always
// "privkey:REDACTED"; only MarshalText writes the key out.
class NodePrivate {
 public:
  static constexpr std::string_view kPrefix = "privkey";

  NodePrivate() = default;
  static NodePrivate FromRaw32(const KeyBytes& raw) {
    NodePrivate k;
    k.k_ = raw;
    return k;
  }

  bool IsZero() const { return allZero(k_); }
  std::string String() const { return "privkey:REDACTED"; }
  std::string MarshalText() const { return appendText(kPrefix, k_); }
  lib::Error UnmarshalText(std::string_view text) {
    return parseHex(kPrefix, text, kKeySize, k_.data());
  }

  friend bool operator==(const NodePrivate&, const NodePrivate&) = default;

 private:
  KeyBytes k_{};
};

}  // namespace quelmo::key

namespace quelmo::lib::json {

// Keys are JSON strings in their full text form, also as object member names.
// Null leaves a key as it was.
template <class K>
struct KeyTextCodec {
  static void Encode(Writer& w, const K& k) { w.String(k.MarshalText()); }
  static Error Decode(const Value& j, K& k) {
    if (!j.is_string()) return TypeError(j, "string");
    return k.UnmarshalText(j.get_ref<const std::string&>());
  }
  static Error DecodeString(std::string_view s, K& k) { return k.UnmarshalText(s); }
  static std::string ToKey(const K& k) { return k.MarshalText(); }
  static Error FromKey(std::string_view s, K& k) { return k.UnmarshalText(s); }
};

template <class Tag>
struct Codec<key::PublicKey<Tag>> : KeyTextCodec<key::PublicKey<Tag>> {};
template <class Tag>
struct KeyCodec<key::PublicKey<Tag>> : KeyTextCodec<key::PublicKey<Tag>> {};
template <>
struct Codec<key::NodePrivate> : KeyTextCodec<key::NodePrivate> {};

}  // namespace quelmo::lib::json
