// The variable environment of a builder run.
#include "ksn/st1/env.hpp"


#include "ksn/st1/limits.hpp"

namespace ksn::st1 {
namespace {

// Keeps the variables of a run in three maps (scalars, lists, arrays), with a name in at most one
// of them: each setter looks in the other maps before it writes and refuses a name already held
// there. Lists and arrays share one budget, stored_values_, which is checked through fits before
// storing and updated only once the new size is accepted, so a refused call changes nothing. The
// readers hand out a pointer or span into the stored values, not a copy, and return an empty
// result for a name they do not hold.
constexpr double kPi = 3.141592653589793;

ExprError conflict(std::string_view name) {
  return ExprError::of(ExprError::Kind::TypeConflict, std::string(name));
}

}  // namespace

// Seeded as an ordinary scalar: set_scalar can overwrite it, while set_list and dim_array refuse
// the name.
Env::Env() { scalars_.emplace("pi", kPi); }

std::optional<std::string_view> Env::kind_of(std::string_view name) const {
  if (scalars_.contains(name)) return "scalar";
  if (lists_.contains(name)) return "list";
  if (arrays_.contains(name)) return "array";
  return std::nullopt;
}

// The old values are subtracted before the new ones are added, since they are being replaced. With
// 10 values stored, 4 of them under this name, growing it to 7 gives 10 - 4 + 7 = 13. Testing
// new_size alone first keeps the sum from wrapping on a huge size.
bool Env::fits(std::size_t old_size, std::size_t new_size) const {
  return new_size <= kMaxStoredValues && stored_values_ - old_size + new_size <= kMaxStoredValues;
}

std::expected<void, ExprError> Env::set_scalar(std::string_view name, double value) {
  if (lists_.contains(name) || arrays_.contains(name)) return std::unexpected(conflict(name));
  if (auto it = scalars_.find(name); it != scalars_.end()) it->second = value;
  else scalars_.emplace(std::string(name), value);
  return {};
}

std::expected<void, ExprError> Env::set_list(std::string_view name, std::vector<double> values) {
  if (scalars_.contains(name) || arrays_.contains(name)) return std::unexpected(conflict(name));
  auto it = lists_.find(name);
  const std::size_t old_size = it == lists_.end() ? 0 : it->second.size();
  if (!fits(old_size, values.size())) {
    return std::unexpected(ExprError::of(ExprError::Kind::TooManyValues, std::string(name)));
  }
  stored_values_ = stored_values_ - old_size + values.size();
  if (it != lists_.end()) it->second = std::move(values);
  else lists_.emplace(std::string(name), std::move(values));
  return {};
}

std::expected<void, ExprError> Env::dim_array(std::string_view name, std::uint64_t length) {
  if (scalars_.contains(name) || lists_.contains(name)) return std::unexpected(conflict(name));
  auto it = arrays_.find(name);
  const std::size_t old_size = it == arrays_.end() ? 0 : it->second.size();
  // The 64-bit length is compared with the limit before the cast, which could cut it down where
  // size_t is narrower.
  if (length > kMaxStoredValues || !fits(old_size, static_cast<std::size_t>(length))) {
    return std::unexpected(ExprError::of(ExprError::Kind::TooManyValues, std::string(name)));
  }
  // Dimensioning an array again discards its elements; it restarts at zeros.
  std::vector<double> zeros(static_cast<std::size_t>(length), 0.0);
  count_values_made(length);
  stored_values_ = stored_values_ - old_size + zeros.size();
  if (it != arrays_.end()) it->second = std::move(zeros);
  else arrays_.emplace(std::string(name), std::move(zeros));
  return {};
}

std::expected<void, ExprError> Env::set_array_element(std::string_view name, std::size_t position,
                                                      double value) {
  auto it = arrays_.find(name);
  if (it == arrays_.end()) {
    return std::unexpected(ExprError::of(ExprError::Kind::UndefinedVar, std::string(name)));
  }
  // Positions count from 0 but the error counts from 1: position 5 in an array of 5 is reported as
  // index 6, length 5.
  if (position >= it->second.size()) {
    ExprError e = ExprError::of(ExprError::Kind::IndexOutOfBounds, std::string(name));
    e.index = static_cast<std::int64_t>(position) + 1;
    e.length = it->second.size();
    return std::unexpected(e);
  }
  it->second[position] = value;
  return {};
}

const double* Env::scalar(std::string_view name) const {
  auto it = scalars_.find(name);
  return it == scalars_.end() ? nullptr : &it->second;
}

// The span points into the stored vector, so it must not be kept across a set_list on the same
// name.
std::optional<std::span<const double>> Env::list(std::string_view name) const {
  auto it = lists_.find(name);
  if (it == lists_.end()) return std::nullopt;
  return std::span<const double>(it->second);
}

std::optional<std::span<const double>> Env::array(std::string_view name) const {
  auto it = arrays_.find(name);
  if (it == arrays_.end()) return std::nullopt;
  return std::span<const double>(it->second);
}

}  // namespace ksn::st1
