// A list that keeps its first N elements inside itself and goes to the heap only past them:
// the working lists of an event that touches a handful of nodes cost no allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ksn::analysis {

template <class T, std::size_t N>
class SmallList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "elements are copied bytewise when the list moves to the heap");

 public:
  SmallList() = default;
  SmallList(const SmallList&) = delete;
  SmallList& operator=(const SmallList&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  void clear() { size_ = 0; }
  /// Drops the elements from `first` on (the end `std::unique` returns).
  void truncate(T* first) { size_ = static_cast<std::size_t>(first - data_); }
  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }
  template <class... A>
  T& emplace_back(A&&... args) {
    if (size_ == capacity_) grow(2 * capacity_);
    T* p = ::new (static_cast<void*>(data_ + size_)) T{std::forward<A>(args)...};
    ++size_;
    return *p;
  }

 private:
  void grow(std::size_t n) {
    auto bigger = std::make_unique_for_overwrite<T[]>(n);
    std::copy(data_, data_ + size_, bigger.get());
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = n;
  }

  alignas(T) std::byte inline_[N * sizeof(T)];
  std::unique_ptr<T[]> heap_;
  T* data_ = reinterpret_cast<T*>(inline_);
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace ksn::analysis
