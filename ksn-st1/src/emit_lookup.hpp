// Lookups of the script emitter: deck records are found by id, the first record winning.
#pragma once

#include <algorithm>
#include <vector>

#include "ksn/st1/deck_records.hpp"

namespace ksn::st1 {

/// The first record of `list` whose `field` is `id`, or null.
template <class T>
const T* first_with(const std::vector<T>& list, DeckId T::*field, DeckId id) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const T& r) { return r.*field == id; });
  return it == list.end() ? nullptr : &*it;
}

}  // namespace ksn::st1
