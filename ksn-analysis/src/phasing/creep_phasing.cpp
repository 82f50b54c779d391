// Creep phasing of one held load case over a list of dates.
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "ksn/analysis/creep_phasing.hpp"
#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/model/hereditary.hpp"
#include "ksn/model/validate.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "clock_start.hpp"
#include "creep_steps.hpp"

namespace ksn::analysis {

namespace {

/// Largest creep strain increment ratio·Δφ of one sub-step. A restraint force relaxes by the
/// factor 1 − ratio·Δφ per sub-step where the method's exact answer is exp(−ratio·Δφ): this
/// bound keeps a relaxation through ratio·φ = 1.4 within 1 % of exp(−ratio·φ).
constexpr double kMaxPhasingStepCreep = 0.01;

AnalysisError unsupported(std::string text) {
  return AnalysisError(assembly::AssemblyError{assembly::AssemblyError::Unsupported{std::move(text)}});
}

}  // namespace

std::expected<CreepPhasing, AnalysisError> solve_creep_phasing(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    std::span<const double> dates, std::size_t case_pos) {
  if (auto bad = clock_start_error(t0)) return std::unexpected(std::move(*bad));
  if (!model.cables.empty()) {
    return std::unexpected(AnalysisError(AnalysisError::CablesRejected{
        "creep phasing (phasing v1)",
        "the cable-creep coupling item (even the cable-aware timeline "
        "driver rejects a Date advance while cables are active)"}));
  }
  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto rigidities = phasing_bar_rigidities(model, *index);
  if (!rigidities) return std::unexpected(std::move(rigidities.error()));
  auto sys = prepare_linear_system(model, *index);
  if (!sys) return std::unexpected(std::move(sys.error()));
  auto elastic = solve_all_cases(*sys, model, model.load_cases);
  if (!elastic) return std::unexpected(std::move(elastic.error()));
  CreepPhasing out{{}, {dates.begin(), dates.end()}, node_index_map(model.nodes)};
  if (case_pos >= elastic->size()) {
    return std::unexpected(unsupported(text::format("phasing: load case {} out of range", case_pos)));
  }
  CaseState held = std::move((*elastic)[case_pos]);
  const double ratio = concrete.creep_strain_ratio().first;
  // The held forces creep at the loading age's rate: the rate-of-creep method. A restraint
  // collects its share step by step, so each interval is cut as a Date's one_shot creep is,
  // and the result does not depend on how many dates are listed.
  const auto fine = [&](double a, double b) {
    return !(std::abs(ratio * (concrete.creep_coefficient(b, t0) - concrete.creep_coefficient(a, t0))) >
             kMaxPhasingStepCreep);
  };
  double prev = t0;
  std::vector<double> ends;
  for (const double d : dates) {
    if (!std::isfinite(d)) return std::unexpected(AnalysisError(AnalysisError::DateNotFinite{d}));
    if (!(d >= prev)) return std::unexpected(AnalysisError(AnalysisError::DateBackward{d, prev}));
    ends.clear();
    split_interval(prev, d, fine, ends);
    double a = prev;
    for (const double b : ends) {
      const double dphi = concrete.creep_coefficient(b, t0) - concrete.creep_coefficient(a, t0);
      const double dshr = concrete.shrinkage(b) - concrete.shrinkage(a);
      a = b;
      const CreepLoads creep = CreepLoads::of(pool::par_filter_map(
          held.bar_forces.size(), 64, [&](std::size_t p) -> std::optional<std::pair<std::size_t, CreepStrainLoad>> {
            if (concrete.material && *concrete.material != model.bars[p].material) return std::nullopt;
            auto load = creep_strain_load(held.bar_forces[p], (*rigidities)[p], ratio, dphi, dshr);
            if (!load) return std::nullopt;
            return std::pair{p, std::move(*load)};
          }));
      if (creep.loads.empty()) continue;
      const model::LoadCase increment{-1, "creep+shrinkage increment", creep.loads};
      if (auto ok = model::validate_load_case(model, sys->index, increment); !ok) {
        return std::unexpected(AnalysisError(std::move(ok.error())));
      }
      auto inc = solve_all_cases(*sys, model, std::span(&increment, 1));
      if (!inc) return std::unexpected(std::move(inc.error()));
      creep.complete(inc->front());
      accumulate(held, inc->front());
    }
    prev = d;
    out.cases.push_back(held);
  }
  return out;
}

std::expected<CreepPhasing, AnalysisError> solve_creep_phasing_auto(
    const model::Model& model, const model::TimeDependentConcrete& concrete, double t0,
    double t_end, DateScheme scheme, double d0, std::size_t case_pos) {
  // The generator judges the span and the seed first; the clock start is judged after, by the
  // run the dates feed.
  auto dates = scheme == DateScheme::Aging ? model::aging_date_sequence(t0, t_end, d0)
                                           : model::construction_date_sequence(t0, t_end);
  if (!dates) {
    // The generator's start is the run's t0, whose own text names it; an end that is not finite
    // is named by the generator's text, as a finite end before t0 is by the run's.
    if (!std::isfinite(t0)) return std::unexpected(*clock_start_error(t0));
    if (std::isfinite(t_end) &&
        std::holds_alternative<model::HereditaryError::DateSpanBackward>(dates.error().kind)) {
      return std::unexpected(AnalysisError(AnalysisError::DateBackward{t_end, t0}));
    }
    return std::unexpected(unsupported("auto date-refinement: " + dates.error().message()));
  }
  return solve_creep_phasing(model, concrete, t0, *dates, case_pos);
}

}  // namespace ksn::analysis
