/*
 * Reads a settings request with a streaming JSON parser driven by two frames. DocumentFrame
 * accepts only an object at the top and hands its members to a MembersFrame. MembersFrame maps
 * each key to one Patch field through Patch::Fields, then stores the boolean that follows into
 * that field. Decode checks the byte size before parsing. It returns an empty Patch on any error,
 * so a request refused halfway applies nothing.
 */
#include "clientsettings/decode.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "lib/format.h"
#include "lib/json/decode.h"

namespace quelmo::clientsettings {

namespace {

namespace json = lib::json;

lib::Error notASwitch() { return lib::Error::New("设置值必须为开关"); }

// The visitor takes an unused third flags argument to match the calls in Fields. Keys are compared
// exactly, case included; nullptr means no such switch.
std::optional<bool>* switchNamed(Patch& p, std::string_view name) {
  std::optional<bool>* found = nullptr;
  auto match = [&](const char* key, std::optional<bool>& field, unsigned = json::kNone) {
    if (name == key) found = &field;
  };
  Patch::Fields(p, match);
  return found;
}

// The members of the one object, each checked as it is read.
class MembersFrame : public json::decode::Frame {
 public:
  explicit MembersFrame(Patch& out) : out_(out) {}

  lib::Error Key(std::string_view key) override {
    // field_ is set before the duplicate check and read by the Scalar call that follows the key.
    field_ = switchNamed(out_, key);
    if (field_ == nullptr) return lib::Errorf("不支持的设置项：%s", key);
    if (!seen_.emplace(key).second) return lib::Errorf("重复的设置项：%s", key);
    return {};
  }
  lib::Error Scalar(json::Value&& v) override {
    if (!v.is_boolean()) return notASwitch();
    *field_ = v.get<bool>();
    return {};
  }
  // Any object or array given as a value is refused.
  std::unique_ptr<Frame> Open(bool, lib::Error& err) override {
    err = notASwitch();
    return nullptr;
  }

 private:
  Patch& out_;
  std::optional<bool>* field_ = nullptr;
  std::set<std::string> seen_;
};

class DocumentFrame : public json::decode::Frame {
 public:
  explicit DocumentFrame(Patch& out) : out_(out) {}

  lib::Error Scalar(json::Value&& v) override {
    // A top-level null gets its own message; other scalars get the generic type error.
    if (v.is_null()) return lib::Error::New("设置必须是 JSON 对象");
    return json::TypeError(v, "object");
  }
  std::unique_ptr<Frame> Open(bool object, lib::Error& err) override {
    // The members write into the same Patch that Decode returns.
    if (object) return std::make_unique<MembersFrame>(out_);
    err = json::decode::KindError(object, "object");
    return nullptr;
  }

 private:
  Patch& out_;
};

}  // namespace

const lib::Error& ErrTooLarge() {
  // Built once, on first use, and shared by every call.
  static const lib::Error e = lib::Error::New("设置内容过大");
  return e;
}

lib::Result<Patch> Decode(std::string_view data) {
  // Exactly kMaxRequestSize bytes is still accepted; one more is refused.
  if (data.size() > kMaxRequestSize) return {Patch{}, ErrTooLarge()};
  Patch p;
  lib::StringReader r{std::string(data)};
  lib::Error read_err;  // text in memory always reads
  lib::Error err = json::decode::ParseStream(r, std::make_unique<DocumentFrame>(p), read_err);
  if (err) return {Patch{}, err};
  return {p, {}};
}

}  // namespace quelmo::clientsettings
