// Errors as values: cheap to copy, empty on success, with a cause chain so
// callers can find sentinels (Is) and typed payloads (As) through any wrapping.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quelmo::lib {

// Dropping a returned error unread does not compile quietly: handle it, or discard it
// with a cast and a comment that says why.
class [[nodiscard]] Error {
 public:
  Error() = default;

  // A new error with no cause. Two errors made by separate New calls are never
  // Is-equal, even with the same text; keep sentinels in one place and compare those.
  static Error New(std::string message);

  // An error with its own text that keeps `cause` inspectable.
  static Error Wrap(std::string message, Error cause);

  // An error carrying a typed payload, found again with As<T>().
  template <class T>
  static Error WithPayload(std::string message, T payload, Error cause = {}) {
    Error e = Wrap(std::move(message), std::move(cause));
    std::const_pointer_cast<Node>(e.node_)->payload = std::move(payload);
    return e;
  }

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The whole message ("" for success).
  const std::string& message() const;
  Error cause() const;

  // True when this error or any error in its cause chain is `target` (same identity).
  bool Is(const Error& target) const;

  // The first payload of type T in the chain, or nullptr.
  template <class T>
  const T* As() const {
    for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
      if (const T* p = std::any_cast<T>(&n->payload)) return p;
    }
    return nullptr;
  }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
    std::any payload;
  };
  explicit Error(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
  std::shared_ptr<const Node> node_;
};

// Result of an operation: a value, or an error and an empty value, never both, so no
// caller goes on with half a result. The fields stay plain for `auto [v, err] = ...`.
template <class T>
struct [[nodiscard]] Result {
  Result() = default;
  Result(T v) : value(std::move(v)) {}
  Result(Error e) : err(std::move(e)) {}
  // `return {value, err}` is how producers hand over what they have; an error wins.
  Result(T v, Error e) : value(e ? T{} : std::move(v)), err(std::move(e)) {}

  T value{};
  Error err;
};

}  // namespace quelmo::lib
