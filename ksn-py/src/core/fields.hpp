// Tuples whose elements have names: a refusal of an element's value names the element after
// its place in the argument ("axles[1] load") rather than by its index.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/fixed_string.hpp"

namespace ksn::py {

namespace detail {

/// The N names of a text "a, b, c".
template <std::size_t N>
consteval std::array<std::string_view, N> field_names(std::string_view text) {
  std::array<std::string_view, N> names{};
  std::size_t i = 0;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view name = text.substr(0, comma);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty() || i == N) throw "one non-empty name per field";
    names[i++] = name;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (i != N) throw "one non-empty name per field";
  return names;
}

}  // namespace detail

/// A Python tuple of `Ks...` named by `Names` ("offset, load"); it is a `std::tuple<Ks...>`.
template <FixedString Names, class... Ks>
struct Fields : std::tuple<Ks...> {
  using std::tuple<Ks...>::tuple;
  static constexpr std::array<std::string_view, sizeof...(Ks)> names =
      detail::field_names<sizeof...(Ks)>(Names.view());
};

}  // namespace ksn::py

// Structured bindings read a `Fields` as its tuple.
template <ksn::py::FixedString Names, class... Ks>
struct std::tuple_size<ksn::py::Fields<Names, Ks...>> : std::integral_constant<std::size_t, sizeof...(Ks)> {};
template <std::size_t I, ksn::py::FixedString Names, class... Ks>
struct std::tuple_element<I, ksn::py::Fields<Names, Ks...>> : std::tuple_element<I, std::tuple<Ks...>> {};
