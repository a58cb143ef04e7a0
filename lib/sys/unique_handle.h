// An open file, pipe or process of the platform's, owned: a descriptor on
// POSIX, a HANDLE on Windows. It closes when its owner goes, so no way out of
// a function leaks it.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "lib/error.h"

namespace quelmo::lib::sys {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Takes a descriptor (POSIX); a negative one, as a failed open returns, is none.
  explicit UniqueHandle(int fd) : native_(fd < 0 ? kNone : fd) {}
  // Takes a HANDLE (Windows, where a HANDLE is a void*); null and
  // INVALID_HANDLE_VALUE are none.
  explicit UniqueHandle(void* handle)
      : native_(handle == nullptr ? kNone : reinterpret_cast<intptr_t>(handle)) {}

  UniqueHandle(UniqueHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      native_ = std::exchange(other.native_, kNone);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  bool valid() const { return native_ != kNone; }
  // The descriptor, on POSIX.
  int fd() const { return static_cast<int>(native_); }
  // The HANDLE, on Windows; INVALID_HANDLE_VALUE when there is none.
  void* handle() const { return reinterpret_cast<void*>(native_); }

  // Closes now, if open, where what closing says is not wanted: a read-only
  // file, or one being given up.
  void reset();

  // The errors of the three below name the file `path`.
  // Writes all of `data`, after interruptions and short writes too.
  Error WriteAll(std::string_view data, std::string_view path) const;
  // Flushes the contents to stable storage.
  Error Sync(std::string_view path) const;
  // Closes now and reports what closing says: the last writes may fail only there.
  Error Close(std::string_view path);

 private:
  // -1 is no descriptor, and INVALID_HANDLE_VALUE as an integer.
  static constexpr intptr_t kNone = -1;
  intptr_t native_ = kNone;
};

}  // namespace quelmo::lib::sys
