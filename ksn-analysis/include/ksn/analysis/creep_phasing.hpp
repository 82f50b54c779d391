// Creep phasing: one load case of a fully built model held from loading age t0 while the
// concrete creeps and shrinks over a list of dates; one accumulated state per date.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <unordered_map>
#include <vector>

#include "ksn/analysis/analysis_error.hpp"
#include "ksn/analysis/phasing_records.hpp"
#include "ksn/model/concrete.hpp"
#include "ksn/model/model.hpp"

namespace ksn::analysis {

/// The held state after each date, in date order.
struct CreepPhasing {
  std::vector<CaseState> cases;
  std::vector<double> dates;
  std::unordered_map<model::Id, std::size_t> node_index;
};

/// How `solve_creep_phasing_auto` steps its span.
enum class DateScheme { Construction, Aging };

/// @brief Holds load case `case_pos` (model order) from age `t0` and adds, date after date,
/// the creep and shrinkage increment of the accumulated forces (every bar loaded at t0): the
/// rate-of-creep method, each interval cut into sub-steps of bounded creep so that the result
/// does not depend on the dates listed.
/// @param[in] dates days, ascending from `t0`; a date that is not finite or lies before the
/// one before it is refused
std::expected<CreepPhasing, AnalysisError> solve_creep_phasing(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    std::span<const double> dates, std::size_t case_pos);

/// @brief `solve_creep_phasing` on dates generated over [t0, t_end] by `scheme` (`d0` seeds
/// the aging steps).
std::expected<CreepPhasing, AnalysisError> solve_creep_phasing_auto(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    double t_end, DateScheme scheme, double d0, std::size_t case_pos);

}  // namespace ksn::analysis
