// A growable array of plain items that grows with realloc: a large one is
// then moved by remapping its pages rather than copied into fresh ones, so
// each page of a table of megabytes is touched once rather than about twice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace quelmo::lib {

template <class T>
class GrowBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GrowBuffer() = default;
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;
  ~GrowBuffer() { std::free(items_); }

  size_t size() const { return size_; }
  const T* data() const { return items_; }
  const T& operator[](size_t i) const { return items_[i]; }
  void clear() { size_ = 0; }

  void push_back(const T& item) {
    if (size_ == capacity_) Grow(1);
    items_[size_++] = item;
  }
  void append(const T* items, size_t n) {
    if (n == 0) return;  // an empty range may hold no pointer, which memcpy must not get
    if (capacity_ - size_ < n) Grow(n);
    std::memcpy(items_ + size_, items, n * sizeof(T));
    size_ += n;
  }

 private:
  void Grow(size_t more) {
    const size_t capacity = std::max({size_ + more, 2 * capacity_, size_t{64}});
    void* grown = std::realloc(items_, capacity * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    items_ = static_cast<T*>(grown);
    capacity_ = capacity;
  }

  T* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace quelmo::lib
