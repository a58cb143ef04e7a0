// Reading typed records straight from parser events: a status of ten thousand
// peers is decoded as it is parsed, without a parsed document in between.
//
// Records are read through their Fields list (whatever their Codec writes),
// lists, maps and optionals through their element types, and every other type
// through its Codec's Decode, handed the scalar (or, for an object or array,
// that value alone as a parsed document).
//
// A member name matches a field exactly, or else ignoring case; a member
// matched exactly wins over one matched only ignoring case, whatever their
// order. A repeated member is read again over the same field; a repeated map
// key replaces the earlier value. The first error in document order is the
// result, unless the text is not JSON at all, which is reported instead.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/error.h"
#include "lib/io.h"
#include "lib/json/codec.h"
#include "lib/json/field_names.h"

namespace quelmo::lib::json {

namespace decode {

// What the value being read holds in memory, counted as it is read: an
// error once the text needs more than a daemon's or server's answer ever may
// (a 32 MiB text of empty items would otherwise take gigabytes). One per
// text read, so a text read while decoding another has its own.
class Budget {
 public:
  // Counts `bytes` that the value is about to hold; inline, as it counts every value.
  Error Charge(size_t bytes) {
    used_ += bytes;
    return used_ <= kMaxDecoded ? Error{} : Exceeded();
  }

 private:
  // Enough for the largest status a daemon sends, far below what would exhaust memory.
  static constexpr size_t kMaxDecoded = 40 << 20;
  static Error Exceeded();
  size_t used_ = 0;
};

// Where the events of one JSON object or array (or the top-level value) go.
class Frame {
 public:
  virtual ~Frame() = default;
  // The count of the text this frame reads; set as the frame is entered.
  void SetBudget(Budget& budget) { budget_ = &budget; }
  // A member name; objects only. Names and strings are valid until the call returns.
  virtual Error Key(std::string_view key);
  // A null, boolean, number or string as the next value.
  virtual Error Scalar(Value&& v) = 0;
  // A string as the next value.
  virtual Error String(std::string_view s) { return Scalar(Value(std::string(s))); }
  // A boolean or whole number as the next value: a Scalar, unless the frame
  // has a faster way for a field of its own.
  virtual Error Bool(bool v) { return Scalar(Value(v)); }
  virtual Error Int(int64_t v) { return Scalar(Value(v)); }
  virtual Error Uint(uint64_t v) { return Scalar(Value(v)); }
  // An object or array begins as the next value: the frame for its contents.
  virtual std::unique_ptr<Frame> Open(bool object, Error& err) = 0;
  // This object or array ended.
  virtual Error Close();
  // An error from within the current value, named by its place in this one.
  virtual Error Wrap(const Error& e) const;

 protected:
  Error Charge(size_t bytes) { return budget_->Charge(bytes); }

 private:
  Budget* budget_ = nullptr;
};

// Takes an object or array whose contents nobody reads.
class SkipFrame : public Frame {
 public:
  Error Scalar(Value&&) override { return {}; }
  std::unique_ptr<Frame> Open(bool, Error&) override { return std::make_unique<SkipFrame>(); }
};

// Builds the parsed document of one object or array.
class TreeFrame : public Frame {
 public:
  explicit TreeFrame(Value& node) : node_(node) {}
  Error Key(std::string_view key) override;
  Error Scalar(Value&& v) override;
  std::unique_ptr<Frame> Open(bool object, Error& err) override;

 private:
  Value& Add(Value&& v);
  Value& node_;
  std::string key_;
};

Error KindError(bool object, std::string_view want);

template <class T>
Error TakeScalar(Value&& v, T& out);
template <class T>
Error TakeString(std::string_view s, T& out);
template <class T, class N>
Error TakeNumber(N v, T& out);
template <class T>
std::unique_ptr<Frame> OpenIn(bool object, T& out, Error& err);

// A type read by its Codec from a document of the one value.
template <class T>
class DocumentFrame : public TreeFrame {
 public:
  DocumentFrame(bool object, T& out)
      : TreeFrame(doc_), doc_(object ? Value::object() : Value::array()), out_(out) {}
  Error Close() override { return Codec<T>::Decode(doc_, out_); }

 private:
  Value doc_;
  T& out_;
};

// How a field of a record is read: where it lies in the record and the
// readers of its type.
template <class T>
struct FieldOp {
  size_t offset;  // of the field within the record
  Error (*scalar)(void* field, Value&& v);
  Error (*string)(void* field, std::string_view s);
  Error (*boolean)(void* field, bool v);
  Error (*int64)(void* field, int64_t v);
  Error (*uint64)(void* field, uint64_t v);
  std::unique_ptr<Frame> (*open)(void* field, bool object, Error& err);
};

// What reading a record needs of its type, found once from its Fields list:
// the member names, and each field's place and readers, so that a member goes
// straight to its field rather than through the list up to it.
template <class T>
struct RecordLayout {
  FieldNames names;
  std::vector<FieldOp<T>> ops;
};

template <class T>
const RecordLayout<T>& RecordLayoutOf() {
  static const RecordLayout<T> layout = [] {
    std::vector<std::string_view> names;
    std::vector<FieldOp<T>> ops;
    T probe{};
    const char* const base = reinterpret_cast<const char*>(&probe);
    auto collect = [&](const char* name, auto& f, unsigned = kNone) {
      using F = std::remove_cvref_t<decltype(f)>;
      const char* const at = reinterpret_cast<const char*>(&f);
      // Fields names members of the record itself; anything else has no place to read into.
      if (at < base || at + sizeof(F) > base + sizeof(T)) std::abort();
      names.push_back(name);
      ops.push_back(
          {static_cast<size_t>(at - base),
           [](void* p, Value&& v) { return TakeScalar(std::move(v), *static_cast<F*>(p)); },
           [](void* p, std::string_view s) { return TakeString(s, *static_cast<F*>(p)); },
           [](void* p, bool v) { return TakeNumber(v, *static_cast<F*>(p)); },
           [](void* p, int64_t v) { return TakeNumber(v, *static_cast<F*>(p)); },
           [](void* p, uint64_t v) { return TakeNumber(v, *static_cast<F*>(p)); },
           [](void* p, bool object, Error& err) {
             return OpenIn(object, *static_cast<F*>(p), err);
           }});
    };
    T::Fields(probe, collect);
    if (names.size() > kMaxFields) std::abort();  // a record too large to read: split it
    return RecordLayout<T>{FieldNames(std::move(names)), std::move(ops)};
  }();
  return layout;
}

template <class T>
class RecordFrame : public Frame {
 public:
  explicit RecordFrame(T& out) : out_(out), layout_(RecordLayoutOf<T>()) {}

  Error Key(std::string_view key) override {
    bool exact = false;
    field_ = layout_.names.Match(key, exact);
    unknown_ = nullptr;
    if (field_ < 0) {
      if constexpr (KeepsUnknown<T>::value) unknown_ = &out_.Unknown.Slot(std::string(key));
      return {};
    }
    const uint64_t bit = uint64_t{1} << field_;
    if (exact) {
      exact_ |= bit;
    } else if (exact_ & bit) {
      field_ = -1;  // an exact match of this field was read already
    }
    return {};
  }
  Error Scalar(Value&& v) override {
    if (field_ >= 0) return Op().scalar(Field(), std::move(v));
    if (unknown_ != nullptr) *unknown_ = std::move(v);
    return {};
  }
  Error String(std::string_view s) override {
    if (unknown_ != nullptr) return Scalar(Value(std::string(s)));
    if (field_ >= 0) return Op().string(Field(), s);
    return {};
  }
  Error Bool(bool v) override {
    if (field_ >= 0) return Op().boolean(Field(), v);
    return Scalar(Value(v));
  }
  Error Int(int64_t v) override {
    if (field_ >= 0) return Op().int64(Field(), v);
    return Scalar(Value(v));
  }
  Error Uint(uint64_t v) override {
    if (field_ >= 0) return Op().uint64(Field(), v);
    return Scalar(Value(v));
  }
  std::unique_ptr<Frame> Open(bool object, Error& err) override {
    if (unknown_ != nullptr) {
      *unknown_ = object ? Value::object() : Value::array();
      return std::make_unique<TreeFrame>(*unknown_);
    }
    if (field_ < 0) return std::make_unique<SkipFrame>();
    return Op().open(Field(), object, err);
  }
  Error Wrap(const Error& e) const override {
    return field_ >= 0 ? FieldError(layout_.names[static_cast<size_t>(field_)], e) : e;
  }

 private:
  const FieldOp<T>& Op() const { return layout_.ops[static_cast<size_t>(field_)]; }
  void* Field() { return reinterpret_cast<char*>(&out_) + Op().offset; }

  T& out_;
  const RecordLayout<T>& layout_;
  int field_ = -1;
  uint64_t exact_ = 0;        // fields already read from an exactly matching name
  Value* unknown_ = nullptr;  // where the current unlisted member goes, if kept
};

template <class E>
class ListFrame : public Frame {
 public:
  explicit ListFrame(std::vector<E>& out) : out_(out) {}
  // Twice the item: a growing vector may hold that much room.
  Error Scalar(Value&& v) override {
    if (Error e = Charge(2 * sizeof(E))) return e;
    return TakeScalar(std::move(v), items_.emplace_back());
  }
  Error String(std::string_view s) override {
    if (Error e = Charge(2 * sizeof(E))) return e;
    return TakeString(s, items_.emplace_back());
  }
  std::unique_ptr<Frame> Open(bool object, Error& err) override {
    if ((err = Charge(2 * sizeof(E)))) return nullptr;
    return OpenIn(object, items_.emplace_back(), err);
  }
  // A list read replaces the one there was.
  Error Close() override {
    out_ = std::move(items_);
    return {};
  }

 private:
  std::vector<E>& out_;
  std::vector<E> items_;
};

template <class K, class V, class C>
class MapFrame : public Frame {
 public:
  explicit MapFrame(std::map<K, V, C>& out) : out_(out) {}
  Error Key(std::string_view text) override {
    // The entry, its key and the tree node around them.
    if (Error e = Charge(sizeof(V) + sizeof(K) + text.size() + 4 * sizeof(void*))) return e;
    K key{};
    if (Error e = KeyCodec<K>::FromKey(text, key)) return e;
    // Read in place: map entries stay where they are while others are added.
    if (out_.empty() || out_.key_comp()(std::prev(out_.end())->first, key)) {
      // Maps are written in key order: each entry goes at the end.
      value_ = &out_.try_emplace(out_.end(), std::move(key))->second;
      return {};
    }
    auto [at, added] = out_.try_emplace(std::move(key));
    value_ = &at->second;
    if (!added) *value_ = V{};
    return {};
  }
  Error Scalar(Value&& v) override { return TakeScalar(std::move(v), *value_); }
  Error String(std::string_view s) override { return TakeString(s, *value_); }
  std::unique_ptr<Frame> Open(bool object, Error& err) override {
    return OpenIn(object, *value_, err);
  }

 private:
  std::map<K, V, C>& out_;
  V* value_ = nullptr;
};

template <class T>
struct Kind {
  static Error Scalar(Value&& v, T& out) {
    if (v.is_null() && !DecodesNull<T>::value) return {};
    if constexpr (IsRecord<T>::value) {
      return TypeError(v, "object");
    } else {
      return Codec<T>::Decode(v, out);
    }
  }
  // A string field takes the text itself, a type read from text is handed
  // it; others read it as a value.
  static Error String(std::string_view s, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
      out.assign(s);
      return {};
    } else if constexpr (requires { Codec<T>::DecodeString(s, out); }) {
      return Codec<T>::DecodeString(s, out);
    } else {
      return Scalar(Value(std::string(s)), out);
    }
  }
  static std::unique_ptr<Frame> Open(bool object, T& out, Error& err) {
    if constexpr (IsRecord<T>::value) {
      if (object) return std::make_unique<RecordFrame<T>>(out);
      err = KindError(object, "object");
      return nullptr;
    } else {
      return std::make_unique<DocumentFrame<T>>(object, out);
    }
  }
};

template <class E>
struct Kind<std::vector<E>> {
  static Error Scalar(Value&& v, std::vector<E>&) {
    return v.is_null() ? Error{} : TypeError(v, "array");
  }
  static std::unique_ptr<Frame> Open(bool object, std::vector<E>& out, Error& err) {
    if (!object) return std::make_unique<ListFrame<E>>(out);
    err = KindError(object, "array");
    return nullptr;
  }
};

template <class K, class V, class C>
struct Kind<std::map<K, V, C>> {
  static Error Scalar(Value&& v, std::map<K, V, C>&) {
    return v.is_null() ? Error{} : TypeError(v, "object");
  }
  static std::unique_ptr<Frame> Open(bool object, std::map<K, V, C>& out, Error& err) {
    if (object) return std::make_unique<MapFrame<K, V, C>>(out);
    err = KindError(object, "object");
    return nullptr;
  }
};

// Null leaves an optional as it was; anything else is read into its value.
template <class E>
struct Kind<std::optional<E>> {
  static Error Scalar(Value&& v, std::optional<E>& out) {
    if (v.is_null()) return {};
    return TakeScalar(std::move(v), out ? *out : out.emplace());
  }
  static Error String(std::string_view s, std::optional<E>& out) {
    return TakeString(s, out ? *out : out.emplace());
  }
  static std::unique_ptr<Frame> Open(bool object, std::optional<E>& out, Error& err) {
    return OpenIn(object, out ? *out : out.emplace(), err);
  }
};

template <class T>
Error TakeScalar(Value&& v, T& out) {
  return Kind<T>::Scalar(std::move(v), out);
}

template <class T>
Error TakeString(std::string_view s, T& out) {
  if constexpr (requires { Kind<T>::String(s, out); }) {
    return Kind<T>::String(s, out);
  } else {
    return Kind<T>::Scalar(Value(std::string(s)), out);
  }
}

// A boolean into a bool, a whole number into an integer it fits, as they
// are; anything else as a value, which says what is wrong.
template <class T, class N>
Error TakeNumber(N v, T& out) {
  if constexpr (std::is_same_v<T, bool> && std::is_same_v<N, bool>) {
    out = v;
    return {};
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                       !std::is_same_v<N, bool>) {
    if (std::in_range<T>(v)) {
      out = static_cast<T>(v);
      return {};
    }
  }
  return TakeScalar(Value(v), out);
}

template <class T>
std::unique_ptr<Frame> OpenIn(bool object, T& out, Error& err) {
  return Kind<T>::Open(object, out, err);
}

// The top-level value.
template <class T>
class RootFrame : public Frame {
 public:
  explicit RootFrame(T& out) : out_(out) {}
  Error Scalar(Value&& v) override { return TakeScalar(std::move(v), out_); }
  Error String(std::string_view s) override { return TakeString(s, out_); }
  std::unique_ptr<Frame> Open(bool object, Error& err) override {
    return OpenIn(object, out_, err);
  }

 private:
  T& out_;
};

// Parses what `r` holds up to its end, as it arrives. A failure of `r` ends
// the text there and is also set in `read_err`.
Error ParseStream(Reader& r, std::unique_ptr<Frame> root, Error& read_err);
// The same for a text at hand, read in place.
Error ParseText(std::string_view text, std::unique_ptr<Frame> root);

}  // namespace decode

// Unmarshal of a text read from `r` as it arrives, never held whole. A
// failure of `r` is set in `read_err` (the result is then an error too).
template <class T>
Error UnmarshalStream(Reader& r, T& out, Error& read_err) {
  return decode::ParseStream(r, std::make_unique<decode::RootFrame<T>>(out), read_err);
}

template <class T>
Error Unmarshal(std::string_view text, T& out) {
  return decode::ParseText(text, std::make_unique<decode::RootFrame<T>>(out));
}

// Reads a parsed document into `out`: written out and read back, so that
// reading has one path (this serves small documents).
template <class T>
Error Decode(const Value& doc, T& out) {
  return Unmarshal(doc.dump(), out);
}

}  // namespace quelmo::lib::json
