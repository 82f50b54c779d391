// The linear increment of one load list on the current stage of a run, mapped back to the
// full model layout. The stage's factored system is cached in the run and reused while
// the stage is unchanged.
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "ksn/analysis/phasing_cables.hpp"
#include "ksn/analysis/phasing_state.hpp"
#include "ksn/analysis/static_solve.hpp"

namespace ksn::analysis {

namespace {

/// Holds the run's stage cache for the duration of one solve.
class CacheLease {
 public:
  explicit CacheLease(StageCache& cache) : cache_(cache) {
    if (cache_.in_use) throw std::logic_error("phasage stage cache used twice at once");
    cache_.in_use = true;
  }
  ~CacheLease() { cache_.in_use = false; }
  CacheLease(const CacheLease&) = delete;
  CacheLease& operator=(const CacheLease&) = delete;

 private:
  StageCache& cache_;
};

}  // namespace

std::optional<model::Id> loaded_bar(const model::Load& load) {
  return std::visit(
      [](const auto& l) -> std::optional<model::Id> {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, model::Nodal> || std::is_same_v<L, model::SupportDisp> ||
                      std::is_same_v<L, model::SelfWeight>) {
          return std::nullopt;
        } else {
          return l.bar;
        }
      },
      load);
}

StageModel stage_model(const model::Model& model, const StageView& view) {
  StageModel out{stage_working_model(model, view.active_bars, view.active_supports, view.hinges), false};
  out.overridden = apply_support_overrides(out.model.supports, view.support_overrides);
  for (model::Bar& b : out.model.bars) {
    const auto it = view.section_overrides.find(b.id);
    if (it == view.section_overrides.end()) continue;
    b.section = it->second;
    out.overridden = true;
  }
  return out;
}

std::expected<std::optional<StageSystem>, AnalysisError> prepare_stage_system(const model::Model& model,
                                                                              const StageView& view) {
  auto [w, changed] = stage_model(model, view);
  if (w.bars.empty()) return std::nullopt;
  std::expected<model::ModelIndex, model::ModelError> windex;
  if (changed) {
    windex = w.validate();
  } else {
    windex = model::ModelIndex::build(w);
    if (windex) {
      if (auto held = model::check_translation_restraint(w); !held) windex = std::unexpected(held.error());
    }
  }
  if (!windex) return std::unexpected(AnalysisError(std::move(windex.error())));
  auto sys = prepare_linear_system(w, std::move(*windex));
  if (!sys) return std::unexpected(std::move(sys.error()));
  return StageSystem{StageKey::of(view), std::move(w), std::move(*sys)};
}

std::expected<CaseState, AnalysisError> PhasageRun::solve_increment(
    const StageView& view, std::span<const double> u_full, std::span<const model::Load> loads) {
  for (const model::Load& load : loads) {
    const auto bar = loaded_bar(load);
    if (bar && !view.active_bars.contains(*bar)) {
      return std::unexpected(AnalysisError(AnalysisError::LoadOnInactiveBar{*bar}));
    }
  }
  // While a cable is active every increment is the coupled one, every active cable at its
  // current length.
  if (!view.active_cables.empty()) return cable_increment(*this, view, u_full, loads, cable_slots(*this, {}, {}));
  const std::size_t n = 6 * model->nodes.size();
  std::vector<double> u(n, 0.0);
  std::vector<double> r(n, 0.0);
  std::vector<std::array<double, 12>> f(model->bars.size());
  std::vector<std::array<double, 12>> d(model->bars.size());
  if (loads.empty()) return state_from_vectors(*this, std::move(u), std::move(r), f, d);

  CacheLease lease(stage_cache);
  std::optional<StageSystem>& entry = stage_cache.entry;
  if (!entry || !(entry->key == StageKey::of(view))) {
    auto prepared = prepare_stage_system(*model, view);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (!*prepared) return state_from_vectors(*this, std::move(u), std::move(r), f, d);
    ++stage_cache.factorisations;
    entry = std::move(*prepared);
  }

  const model::LoadCase one{-1, std::nullopt, std::vector<model::Load>(loads.begin(), loads.end())};
  if (auto ok = model::validate_load_case(entry->model, entry->system.index, one); !ok) {
    return std::unexpected(AnalysisError(std::move(ok.error())));
  }
  auto solved = solve_all_cases(entry->system, entry->model, std::span(&one, 1));
  if (!solved) return std::unexpected(std::move(solved.error()));
  const CaseResults& res = solved->front();
  for (std::size_t k = 0; k < n && k < res.u_full.size(); ++k) u[k] += res.u_full[k];
  for (std::size_t k = 0; k < n && k < res.reactions.size(); ++k) r[k] += res.reactions[k];
  for (const BarForces& b : res.bar_forces) {
    const std::size_t p = *index.bar(b.bar);
    for (std::size_t k = 0; k < 12; ++k) {
      f[p][k] += b.f_local[k];
      d[p][k] += b.d_local[k];
    }
  }
  CaseState out = state_from_vectors(*this, std::move(u), std::move(r), f, d);
  // The loads between the ends stay with the increment, so in-span reads of the states
  // (results, creep, the concrete stress at a tendon) see them.
  for (const BarForces& b : res.bar_forces) add_span(out.bar_forces[*index.bar(b.bar)], b, 1.0);
  return out;
}

}  // namespace ksn::analysis
