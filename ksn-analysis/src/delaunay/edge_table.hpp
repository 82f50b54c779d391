// Open-addressing hash table from directed edges (u, v) to a triangle id: linear probing with
// backward-shift deletion, so erasing leaves no tombstones and the table stays dense under the
// insert-erase churn of a triangulation. Lookups are exact; no result depends on the hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace ksn::delaunay_impl {

class EdgeTable {
 public:
  static constexpr std::size_t absent = std::numeric_limits<std::size_t>::max();

  explicit EdgeTable(std::size_t expected = 0) { rebuild(capacity_for(expected)); }

  /// The value stored under (u, v), or `absent`.
  std::size_t find(std::size_t u, std::size_t v) const {
    for (std::size_t i = home(u, v);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.value == absent) return absent;
      if (s.u == u && s.v == v) return s.value;
    }
  }

  /// Inserts or overwrites the value of (u, v).
  void assign(std::size_t u, std::size_t v, std::size_t value) {
    if (2 * (size_ + 1) > slots_.size()) rebuild(2 * slots_.size());
    for (std::size_t i = home(u, v);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.value == absent) {
        s = {u, v, value};
        ++size_;
        return;
      }
      if (s.u == u && s.v == v) {
        s.value = value;
        return;
      }
    }
  }

  /// Removes (u, v) when present.
  void erase(std::size_t u, std::size_t v) {
    std::size_t i = home(u, v);
    for (;; i = (i + 1) & mask_) {
      if (slots_[i].value == absent) return;
      if (slots_[i].u == u && slots_[i].v == v) break;
    }
    // Shift later members of the probe run back into the hole unless that would move one
    // before its home slot.
    for (std::size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
      if (slots_[j].value == absent) break;
      const std::size_t h = home(slots_[j].u, slots_[j].v);
      if (((j - h) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i].value = absent;
    --size_;
  }

  /// Empties the table, keeping its storage.
  void clear() {
    if (size_ == 0) return;
    for (Slot& s : slots_) s.value = absent;
    size_ = 0;
  }

  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::size_t u = 0;
    std::size_t v = 0;
    std::size_t value = absent;
  };

  static std::size_t capacity_for(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < 2 * expected) cap *= 2;
    return cap;
  }

  std::size_t home(std::size_t u, std::size_t v) const {
    std::uint64_t h = std::uint64_t(u) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(v) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & mask_;
  }

  void rebuild(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    size_ = 0;
    for (const Slot& s : old) {
      if (s.value != absent) assign(s.u, s.v, s.value);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace ksn::delaunay_impl
