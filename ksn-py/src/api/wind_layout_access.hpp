// Per-(node, comp) reads of the wind response results, whose records place six values per
// node through `NodeDofLayout`: None for an unknown node or a comp of 6 or more.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>

namespace ksn::py {

/// Entry (node, comp) of the record's full-layout vector `Field`.
template <auto Field, class Payload>
std::optional<double> layout_entry(const Payload& self, std::int64_t node, std::uint64_t comp) {
  const std::optional<std::size_t> i = self.record.dof(node, comp);
  if (!i) return std::nullopt;
  return (self.record.*Field)[*i];
}

/// The pair (Low, High) of two full-layout vectors at (node, comp).
template <auto Low, auto High, class Payload>
std::optional<std::tuple<double, double>> layout_pair(const Payload& self, std::int64_t node, std::uint64_t comp) {
  const std::optional<std::size_t> i = self.record.dof(node, comp);
  if (!i) return std::nullopt;
  return std::tuple{(self.record.*Low)[*i], (self.record.*High)[*i]};
}

}  // namespace ksn::py
