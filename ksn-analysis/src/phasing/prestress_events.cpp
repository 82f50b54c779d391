// Tendons entering and leaving a run: tensioning with friction and anchorage set-back,
// de-tensioning, grouting and the release of pretensioned strands from the bench.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/model/prestress_checks.hpp"
#include "ksn/model/tendon.hpp"
#include "ksn/text/format.hpp"
#include "event_handlers.hpp"

namespace ksn::analysis {

namespace {

/// The anchorage set-back loss ΔPs at abscissa s of a tendon jacked at `p0`; 0 for a tendon
/// that tracks no losses. The set-back zone belongs to the tendon, never to the bar that
/// carries the section: the friction profile is P0·exp(−β·x) with β = k + mu·|alpha|/s (the
/// angular deviation taken as spread evenly from the anchor to s; β = k at the anchor), its
/// slope at the anchor p = σ0·β sets λ = √(ep·delta/p) and ΔPs = 2p(λ − s)·ap inside the zone.
/// The slip reaches the dead end only on a tendon whose `length` is given and below λ.
std::expected<double, std::string> setback_loss(const TendonLosses& l, double p0) {
  if (!(l.ap > 0.0) || !(l.ep > 0.0) || !(l.delta > 0.0)) return 0.0;
  const double s = std::max(l.s, 0.0);
  const double beta = l.k + (s > 0.0 ? l.mu * std::abs(l.alpha) / s : 0.0);
  const double p = beta * p0 / l.ap;
  const double slip = l.ep * l.delta;
  const double length = l.length;
  const bool bounded = length > 0.0;
  if (bounded && s > length) {
    return std::unexpected(
        text::format("the section's distance from the anchor s = {} lies beyond the tendon's length {}", s, length));
  }
  if (p > 0.0) {
    const double lambda = std::sqrt(slip / p);
    if (!bounded || lambda < length) return s < lambda ? 2.0 * p * (lambda - s) * l.ap : 0.0;
  }
  if (!bounded) {
    return std::unexpected(text::format(
        "draw-in delta = {} on a tendon without friction spreads over the whole tendon: give the tendon's "
        "length",
        l.delta));
  }
  // The slipped zone reaches the dead end: the slip area spreads over the whole tendon.
  return std::max(std::max(p, 0.0) * length + slip / length - 2.0 * p * s, 0.0) * l.ap;
}

/// The equivalent loads of a live tendon at `force` on its bar's master length.
std::expected<std::vector<model::Load>, AnalysisError> loads_at(const PhasageRun& run,
                                                                const LiveTendon& t, double force) {
  const std::size_t pos = *run.index.bar(t.bar);
  return tendon_equivalent_loads(run, model::Tendon{t.bar, t.e_start, t.e_mid, t.e_end, force},
                                 run.acc.bar_forces[pos].length, t.losses.pretension);
}

/// Solves `loads` as one increment booked under `label` (when any), then lets the first
/// `live` live tendons follow it.
std::expected<void, AnalysisError> book_po(PhasageRun& run, std::string_view label,
                                           std::span<const model::Load> loads, std::size_t live) {
  auto inc = run.solve_increment(run.stage_view(), run.acc.u_full, loads);
  if (!inc) return std::unexpected(std::move(inc.error()));
  add_increment(run, label, *inc);
  if (!loads.empty()) run.regime_stamps.emplace_back(std::string(label), run.regime);
  return redistribute_tendon_forces(run, &PhasingAccumulation::ledger_po,
                                    std::span(run.live_tendons).first(live), inc->bar_forces);
}

/// Why a tendon cannot be tensioned as it is given: a non-finite eccentricity, a negative or
/// non-finite force or jacking force p0, or no force at all (0, with p0 not set).
std::optional<std::string> tensioning_force_error(const model::Tendon& t, const TendonLosses& l) {
  if (auto why = model::tendon_eccentricity_error(t)) return why;
  if (auto why = model::tendon_force_error("the jacking force p0", l.p0)) return why;
  if (auto why = model::tendon_force_error("force", t.force)) return why;
  if (!(l.p0 > 0.0) && !(t.force > 0.0)) {
    return "force = 0 and no jacking force p0: a tendon is tensioned at a force > 0 (give the tendon its force, or "
           "p0)";
  }
  return std::nullopt;
}

}  // namespace

/// A loss input that every "> 0" test would read as absent (not finite, or a negative steel
/// modulus), a friction coefficient that would add force (negative), or steel whose loss terms
/// cannot be formed (a modulus without the area they divide by), named; nothing when the inputs
/// are usable.
std::optional<std::string> unusable_loss_input(const TendonLosses& l) {
  const std::pair<const char*, double> numbers[] = {{"p0", l.p0}, {"mu", l.mu}, {"alpha", l.alpha},
                                                    {"k", l.k},   {"s", l.s},   {"delta", l.delta},
                                                    {"ep", l.ep}, {"ap", l.ap}, {"sigma_pi", l.sigma_pi}};
  for (const auto& [name, value] : numbers) {
    if (!std::isfinite(value)) return text::format("{} = {} is not finite", name, value);
  }
  if (auto why = model::friction_coefficient_error("mu", l.mu)) return why;
  if (auto why = model::friction_coefficient_error("k", l.k)) return why;
  // Every loss the modulus drives tests ep > 0: a negative one would read as no modulus and drop
  // the set-back, creep and shrinkage losses without a word.
  if (l.ep < 0.0) {
    return text::format("ep = {} is negative: a steel modulus is > 0 (0 leaves out the losses it drives)", l.ep);
  }
  // Under a relaxation class the relaxation's own test names the missing area.
  if (l.ep > 0.0 && !(l.ap > 0.0) && !l.relaxation) {
    return text::format(
        "the steel modulus ep = {} asks for the set-back, creep and shrinkage losses, which need the steel area "
        "ap > 0 (got ap = {})",
        l.ep, l.ap);
  }
  return std::nullopt;
}

/// A loss input that would be dropped or give a meaningless term, named; nothing when the
/// inputs are sound.
std::optional<std::string> refused_loss_input(const TendonLosses& l) {
  if (!l.relaxation) return std::nullopt;
  if (!(l.fpk > 0.0)) {
    return text::format("a relaxation class needs the steel's strength fpk > 0 (got fpk = {})", l.fpk);
  }
  if (!(l.ap > 0.0)) {
    return text::format("a relaxation class needs the steel area ap > 0 (got ap = {})", l.ap);
  }
  if (l.sigma_pi > l.fpk) {
    return text::format(
        "sigma_pi / fpk = {} / {} exceeds 1 (stress and strength in different units, or a stress above the "
        "steel's strength)",
        l.sigma_pi, l.fpk);
  }
  return std::nullopt;
}

std::expected<void, AnalysisError> tension_tendons(
    PhasageRun& run, std::span<const std::pair<model::Tendon, TendonLosses>> tendons) {
  const std::size_t before = run.live_tendons.size();
  std::vector<model::Load> loads;
  for (const auto& [tendon, losses] : tendons) {
    const auto pos = run.index.bar(tendon.bar);
    if (!pos || !run.active_bars.contains(tendon.bar)) {
      return std::unexpected(AnalysisError(AnalysisError::LoadOnInactiveBar{tendon.bar}));
    }
    const auto refuse = [&](std::string reason) {
      return std::unexpected(AnalysisError(AnalysisError::TendonLossesRejected{tendon.bar, std::move(reason)}));
    };
    if (auto reason = tensioning_force_error(tendon, losses)) return refuse(std::move(*reason));
    if (auto reason = unusable_loss_input(losses)) return refuse(std::move(*reason));
    const double p0 = losses.p0 > 0.0 ? losses.p0 : tendon.force;
    const double friction = std::exp(-(losses.k * std::max(losses.s, 0.0) + losses.mu * std::abs(losses.alpha)));
    const auto setback = setback_loss(losses, p0);
    if (!setback) return refuse(setback.error());
    if (*setback > p0 * friction) {
      return refuse(text::format(
          "the anchorage set-back loss {} exceeds the force {} that friction leaves at s = {} (a set-back "
          "cannot make the tendon push: check delta, ep and ap and their units)",
          *setback, p0 * friction, losses.s));
    }
    LiveTendon live{tendon.bar, tendon.e_start, tendon.e_mid, tendon.e_end, p0 * friction - *setback,
                    losses, run.date, 0.0};
    if (live.losses.ap > 0.0 && live.losses.sigma_pi <= 0.0) live.losses.sigma_pi = live.force / live.losses.ap;
    if (auto reason = refused_loss_input(live.losses)) return refuse(std::move(*reason));
    auto more = loads_at(run, live, live.force);
    if (!more) return std::unexpected(std::move(more.error()));
    loads.insert(loads.end(), more->begin(), more->end());
    run.live_tendons.push_back(std::move(live));
  }
  // The new tendons do not lose force to their own increment.
  return book_po(run, "prestress", loads, before);
}

std::expected<void, AnalysisError> detension(PhasageRun& run, std::span<const model::Id> bars) {
  const auto refuse = [](DetensionReason::Variant v) {
    return std::unexpected(AnalysisError(AnalysisError::DetensionRejected{DetensionReason{std::move(v)}}));
  };
  if (bars.empty()) return refuse(DetensionReason::NoBar{});
  for (const model::Id bar : bars) {
    if (std::none_of(run.live_tendons.begin(), run.live_tendons.end(), [&](const LiveTendon& t) { return t.bar == bar; })) {
      return refuse(DetensionReason::NoLiveTendon{bar});
    }
  }
  std::vector<model::Load> loads;
  std::vector<std::size_t> removed;
  for (std::size_t i = 0; i < run.live_tendons.size(); ++i) {
    const LiveTendon& t = run.live_tendons[i];
    if (!names_bar(bars, t.bar)) continue;
    auto more = loads_at(run, t, -t.force);
    if (!more) return std::unexpected(std::move(more.error()));
    loads.insert(loads.end(), more->begin(), more->end());
    removed.push_back(i);
  }
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    run.live_tendons.erase(run.live_tendons.begin() + static_cast<std::ptrdiff_t>(*it));
    if (run.hereditary && *it < run.hereditary->tendon_histories.size()) {
      auto& h = run.hereditary->tendon_histories;
      h.erase(h.begin() + static_cast<std::ptrdiff_t>(*it));
    }
  }
  return book_po(run, "detension", loads, run.live_tendons.size());
}

std::expected<void, AnalysisError> grout(PhasageRun& run, std::span<const model::Id> bars) {
  const auto refuse = [](GroutReason::Variant v) {
    return std::unexpected(AnalysisError(AnalysisError::GroutRejected{GroutReason{std::move(v)}}));
  };
  if (bars.empty()) return refuse(GroutReason::NoBar{});
  // Bar by bar: a refusal leaves the bars before it grouted.
  for (const model::Id bar : bars) {
    bool any = false;
    bool unbonded = false;
    for (const LiveTendon& t : run.live_tendons) {
      if (t.bar != bar) continue;
      any = true;
      unbonded = unbonded || !t.losses.bonded;
    }
    if (!any) return refuse(GroutReason::NoLiveTendon{bar});
    if (!unbonded) return refuse(GroutReason::AlreadyBonded{bar});
    for (LiveTendon& t : run.live_tendons) {
      if (t.bar == bar) t.losses.bonded = true;
    }
  }
  return {};
}

std::expected<void, AnalysisError> release_bench(PhasageRun& run, std::span<const model::Id> bars) {
  const auto refuse = [](ReleaseBenchReason::Variant v) {
    return std::unexpected(AnalysisError(AnalysisError::ReleaseBenchRejected{ReleaseBenchReason{std::move(v)}}));
  };
  const auto on_bench = [](const LiveTendon& t) {
    return t.losses.pretension && t.losses.pretension->state == model::BenchState::OnBench;
  };
  if (bars.empty()) return refuse(ReleaseBenchReason::NoBar{});
  for (const model::Id bar : bars) {
    if (std::none_of(run.live_tendons.begin(), run.live_tendons.end(),
                     [&](const LiveTendon& t) { return t.bar == bar && on_bench(t); })) {
      return refuse(ReleaseBenchReason::NoStrand{bar});
    }
  }
  std::vector<model::Load> loads;
  for (LiveTendon& t : run.live_tendons) {
    if (!names_bar(bars, t.bar) || !on_bench(t)) continue;
    t.losses.pretension->state = model::BenchState::Transferred;
    auto more = loads_at(run, t, t.force);
    if (!more) return std::unexpected(std::move(more.error()));
    loads.insert(loads.end(), more->begin(), more->end());
  }
  // The released strands follow their own release: the simultaneous-release loss.
  return book_po(run, "bench_release", loads, run.live_tendons.size());
}

}  // namespace ksn::analysis
