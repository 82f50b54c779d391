// The variables of one ST1 builder run: scalars, lists and DIM arrays, a name in one kind only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ksn/st1/error.hpp"

namespace ksn::st1 {

/// The deck's variables. Names compare byte for byte. The values held by lists and arrays
/// together are bounded, so that no deck can make the run allocate without limit; the values
/// made (list values read or resolved, array elements created) are counted, so that the run
/// charges them to its step budget.
class Env {
 public:
  /// A fresh environment holding the scalar `pi`.
  Env();

  /// "scalar", "list", "array", or nothing for an unknown name.
  std::optional<std::string_view> kind_of(std::string_view name) const;

  std::expected<void, ExprError> set_scalar(std::string_view name, double value);
  std::expected<void, ExprError> set_list(std::string_view name, std::vector<double> values);
  /// Creates the array `name` of `length` zeros, replacing an array of that name.
  std::expected<void, ExprError> dim_array(std::string_view name, std::uint64_t length);
  /// Writes element `position` (from 0) of the array `name`.
  std::expected<void, ExprError> set_array_element(std::string_view name, std::size_t position,
                                                   double value);

  /// Counts `count` values made by a list read, which takes the environment read-only.
  void count_values_made(std::uint64_t count) const { values_made_ += count; }
  /// The values made since the last call.
  std::uint64_t take_values_made() { return std::exchange(values_made_, 0); }

  const double* scalar(std::string_view name) const;
  std::optional<std::span<const double>> list(std::string_view name) const;
  std::optional<std::span<const double>> array(std::string_view name) const;

 private:
  /// Whether replacing `old_size` stored values by `new_size` stays within the run's bound.
  bool fits(std::size_t old_size, std::size_t new_size) const;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

  Map<double> scalars_;
  Map<std::vector<double>> lists_;
  Map<std::vector<double>> arrays_;
  std::size_t stored_values_ = 0;
  // Work done for the run's budget, not a property of the variables: counted by readers that
  // see the environment as const.
  mutable std::uint64_t values_made_ = 0;
};

}  // namespace ksn::st1
