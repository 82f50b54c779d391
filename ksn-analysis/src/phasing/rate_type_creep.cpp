// The kelvin_chain creep of a Date under the second-order regime: sub-steps solved about the
// accumulated state, each one's own force change crept as a ramp and its length bounded on
// the creep that ramp adds.
#include "rate_type_creep.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <variant>

#include "ksn/analysis/gnl_stage_increment.hpp"
#include "ksn/analysis/phasage_driver.hpp"
#include "ksn/analysis/phasing_bar_mechanics.hpp"
#include "ksn/analysis/phasing_tendon_loads.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"
#include "creep_steps.hpp"

namespace ksn::analysis {

namespace {

/// Largest creep strain the ramp of a sub-step's own force change may add, as a share of the
/// elastic strain of the forces the bar carries (or of the creep and shrinkage driving the
/// sub-step, when larger): a bound on the creep the step's own response adds, which the
/// compression amplifies, rather than on the creep law alone. 0.01 keeps a column creeping
/// past its effective Euler load within 0.6 % of a converged integration from a single date.
constexpr double kMaxOwnCreep = 0.01;
/// A bar whose strains are below this share of the structure's largest is held to that share
/// instead of its own: a bar that barely carries anything does not shorten the steps.
constexpr double kOwnCreepFloor = 0.01;
/// The ramp is taken from the force change of the previous solve until it moves by at most
/// this share of itself, or by no more than the rounding of that change (`change_rounding`:
/// a member without axial force, whose ramp is that rounding alone, would otherwise halve its
/// sub-steps to the shortest); the chain's fast units creep a fresh force change almost at once,
/// so it takes a few solves. A sub-step whose ramp has not settled within kRampPasses solves
/// is halved: its own creep runs away from it (the structure, its concrete softened by that
/// creep, is past its Euler load over the sub-step), which a shorter sub-step softens less.
constexpr double kRampSettled = 0.01;
constexpr std::size_t kRampPasses = 8;

using Forces = std::vector<std::array<double, 12>>;

Rigidities rigidity(const PhasageRun& run, std::size_t pos) {
  return bar_section_rigidity(*run.model, run.bar_moduli, run.bar_rigidities, run.section_overrides, pos);
}

/// The size of the strains pseudo end forces `f` impose on bar `pos` (εx less `shrink`),
/// sqrt(Σ EA εx² + EIy κy² + EIz κz²) by Simpson's rule over its ends and mid-span: an
/// energy, so that axial and bending creep are measured alike, which reads the moment of a
/// bar's span (`creep_end_forces`) and not only its ends, where a pin's moment is rounding.
double strain_size(const PhasageRun& run, std::size_t pos, const Rigidities& rig, double factor,
                   const std::array<double, 12>& f, double shrink) {
  BarState bar;
  bar.length = run.acc.bar_forces[pos].length;
  bar.f_local = f;
  double sum = 0.0;
  for (const auto [xi, weight] : {std::pair{0.0, 1.0}, std::pair{0.5, 4.0}, std::pair{1.0, 1.0}}) {
    const model::Strain4 e = section_strain_at(bar, rig, factor, 1.0, shrink, xi);
    sum += weight / 6.0 * (rig[0] * e[0] * e[0] + rig[1] * e[2] * e[2] + rig[2] * e[3] * e[3]);
  }
  return std::sqrt(sum);
}

/// Whether the creep `ramp` of the sub-step's own force change stays within kMaxOwnCreep of
/// the elastic strain of each creeping bar's forces, or of what drives the sub-step on it
/// (the history's creep `pseudo` and the shrinkage `dshr`) when larger. A NaN size cannot be
/// refined and counts as within.
bool ramp_within(const PhasageRun& run, const ConcreteAges& ages, double ratio, const std::vector<double>& dshr,
                 const Forces& pseudo, const Forces& ramp) {
  const std::vector<std::pair<double, double>> sizes =
      pool::par_map(pseudo.size(), 64, [&](std::size_t p) -> std::pair<double, double> {
        if (!creeps(run, p)) return {0.0, 0.0};
        const Rigidities rig = rigidity(run, p);
        const double held = strain_size(run, p, rig, 1.0, run.hereditary->last_forces[p], 0.0);
        const double driving = strain_size(run, p, rig, ratio, pseudo[p], dshr[ages.group_of[p]]);
        return {std::max(held, driving), strain_size(run, p, rig, ratio, ramp[p], 0.0)};
      });
  double largest = 0.0;
  for (const auto& s : sizes) largest = std::max(largest, s.first);
  return std::ranges::none_of(sizes, [&](const std::pair<double, double>& s) {
    return s.second > kMaxOwnCreep * std::max(s.first, kOwnCreepFloor * largest);
  });
}

/// The rounding of a force change the ramp reads: its sums and differences each round by eps,
/// and the change between two passes holds the errors of both.
constexpr double kChangeRounding = 8.0 * DBL_EPSILON;

double quotient(double num, double rigidity) { return rigidity == 0.0 ? 0.0 : num / rigidity; }

/// @brief The size, as `strain_size` measures it before the creep factor, of the rounding of
/// bar `pos`'s change of creep end forces over the increment `inc`: the recovery forms the
/// increment's end forces from end displacements that carry the whole structure's motion (a
/// bar high in a column moves far more than it deforms), each product of the bar's stiffness
/// rounding with its own size, and the change takes the recorded forces off the accumulated
/// ones. Without axial force no P-delta feeds the ramp back, so the change is this rounding alone.
double change_rounding(const PhasageRun& run, std::size_t pos, const Rigidities& rig, const BarState& inc) {
  const double l = run.acc.bar_forces[pos].length;
  const std::array<double, 12>& d = inc.d_local;
  const auto pair = [&](std::size_t j) { return std::abs(d[j]) + std::abs(d[6 + j]); };
  // The elastic bar's |k|·|d|, end by end at most: axial, then per bending plane the end
  // shear and moment from the transverse motion and the end rotations.
  std::array<double, 12> m{};
  m[0] = rig[0] / l * pair(0);
  m[1] = rig[2] * (12.0 / (l * l * l) * pair(1) + 6.0 / (l * l) * pair(5));
  m[5] = rig[2] * (6.0 / (l * l) * pair(1) + 4.0 / l * pair(5));
  m[2] = rig[1] * (12.0 / (l * l * l) * pair(2) + 6.0 / (l * l) * pair(4));
  m[4] = rig[1] * (6.0 / (l * l) * pair(2) + 4.0 / l * pair(4));
  const std::array<double, 12> acc = creep_end_forces(run.acc.bar_forces[pos]);
  const std::array<double, 12>& last = run.hereditary->last_forces[pos];
  for (const std::size_t j : {0, 1, 2, 4, 5}) {
    m[j] += std::max(std::abs(acc[j]), std::abs(acc[6 + j])) + std::max(std::abs(last[j]), std::abs(last[6 + j]));
  }
  // At mid-span the end shears' sum enters the moments with L/8 each.
  const double n = m[0];
  const double my = m[4] + 0.25 * l * m[2];
  const double mz = m[5] + 0.25 * l * m[1];
  return kChangeRounding * std::sqrt(quotient(n * n, rig[0]) + quotient(my * my, rig[1]) + quotient(mz * mz, rig[2]));
}

/// Whether a sub-step's tangent went indefinite or its fixed point found no equilibrium.
bool beyond_critical(const AnalysisError& error) {
  const auto* e = std::get_if<AnalysisError::SecondOrderIncrement>(&error.value);
  return e != nullptr && (e->kind == "beyond_critical" || e->kind == "not_converged");
}

/// A sub-step whose tangent goes indefinite or whose fixed point finds no equilibrium, however
/// short, is creep buckling: the deflection the creep has grown has moved the axial forces past
/// the structure's critical load by day `b`. The refusal keeps its text and says so.
AnalysisError named_creep_buckling(AnalysisError error, double b) {
  if (beyond_critical(error)) {
    auto& e = std::get<AnalysisError::SecondOrderIncrement>(error.value);
    e.message += text::format(" (creep buckling: under the creep up to day {} the structure has passed its "
                               "effective critical load)",
                               b);
  }
  return error;
}

/// The ramp of one sub-step: per age group the chain's coefficients at the ramp's mean
/// loading age, and the fraction of them each unit reaches over the sub-step.
struct Ramp {
  std::vector<std::vector<double>> coeffs;
  std::vector<double> fractions;

  /// The creep per unit force change of age group `g`: Σ_k coeffs[k]·fractions[k].
  double factor(std::size_t g) const {
    double out = 0.0;
    for (std::size_t k = 0; k < std::min(coeffs[g].size(), fractions.size()); ++k) out += coeffs[g][k] * fractions[k];
    return out;
  }

  static Ramp of(const model::KelvinChain& chain, const ConcreteAges& ages, double a, double b) {
    Ramp r;
    for (const ConcreteAges::Group& g : ages.groups) r.coeffs.push_back(chain.coeffs_at(0.5 * (a + b) - g.shift));
    r.fractions = HereditaryState::KelvinRateBank::ramp_fractions(chain, b - a);
    return r;
  }
};

/// Whether bar `pos` creeps its own force change as a ramp: a creeping bar the bank already
/// steps (one with no recorded force yet takes its first change as a step at the next start).
bool ramps(const PhasageRun& run, std::size_t pos) {
  return creeps(run, pos) && run.hereditary->rate_bank->absorbed[pos] != 0;
}

/// @brief The change an increment `inc` makes to bar `pos`'s creep end forces
/// (`creep_end_forces`), from those the history last recorded of the accumulated state: the
/// increment's own end forces where neither carries a second-order record.
std::array<double, 12> creep_change(const PhasageRun& run, std::size_t pos, const BarState& inc) {
  const BarState& acc = run.acc.bar_forces[pos];
  if (!acc.second_order && !inc.second_order) return inc.f_local;
  std::array<double, 12> d = creep_end_forces(booked(acc, inc));
  for (std::size_t j = 0; j < 12; ++j) d[j] -= run.hereditary->last_forces[pos][j];
  return d;
}

/// @brief The sub-step [a, b]: the first solve from the forces at a, the check of its ramp
/// (halving [a, b] when the ramp adds too much), then solves with the ramp of the previous
/// solve's force change until it settles; the last is booked, the bank steps to b and takes
/// the ramp that solve was given, so its units hold exactly the creep that was solved.
std::expected<bool, AnalysisError> ramped_step(PhasageRun& run, const ConcreteAges& ages, double ratio, double a,
                                               double b) {
  poll_interrupt();
  HereditaryState& h = *run.hereditary;
  HereditaryState::KelvinRateBank& bank = *h.rate_bank;
  const model::KelvinChain& chain = *run.kernel.chain;
  h.record_forces(run.acc.bar_forces, a);
  bank.absorb(chain, h.bar_histories, ages.shifts);
  const std::vector<double> dshr = ages.shrinkage_steps(*run.concrete, a, b);
  Forces pseudo = bank.creep_over(chain, b - a);
  const std::vector<model::Load> loads = rate_creep_loads(run, ages, ratio, dshr, pseudo);
  if (loads.empty()) {
    bank.advance(chain, h.bar_histories, a, b, ages.shifts);
    return false;
  }
  // Creep changes no tendon's force: its members hold the same share throughout.
  const std::vector<double> held = tendon_axial_forces(run);
  const MemberTendons tendons{held, held};
  const Ramp ramp = Ramp::of(chain, ages, a, b);
  const std::size_t n = pseudo.size();
  // Per bar, the change of its creep end forces over an increment and the creep of that
  // change ramped over the sub-step.
  struct Own {
    Forces change;
    Forces creep;
  };
  const auto ramp_of = [&](const CaseState& inc) {
    Own out;
    out.change = pool::par_map(n, 64, [&](std::size_t p) -> std::array<double, 12> {
      return ramps(run, p) ? creep_change(run, p, inc.bar_forces[p]) : std::array<double, 12>{};
    });
    out.creep = pool::par_map(n, 64, [&](std::size_t p) -> std::array<double, 12> {
      if (!ramps(run, p)) return {};
      return HereditaryState::KelvinRateBank::ramp_creep(ramp.coeffs[ages.group_of[p]], ramp.fractions,
                                                          out.change[p]);
    });
    return out;
  };
  const auto halves = [&]() -> std::expected<bool, AnalysisError> {
    const double m = a + 0.5 * (b - a);
    auto left = ramped_step(run, ages, ratio, a, m);
    if (!left) return left;
    auto right = ramped_step(run, ages, ratio, m, b);
    if (!right) return right;
    return *left || *right;
  };
  const bool divisible = b - a >= 2.0 * kMinStep;
  // A sub-step that overshoots the critical load may be one whose shorter halves do not: the
  // refusal names the day creep buckling is reached, to within the shortest sub-step.
  const auto refused = [&](AnalysisError error) -> std::expected<bool, AnalysisError> {
    if (divisible && beyond_critical(error)) return halves();
    return std::unexpected(named_creep_buckling(std::move(error), b));
  };
  ++run.creep_solves;
  auto first = gnl_stage_increment(run, run.stage_view(), run.acc, run.regime, loads, tendons);
  if (!first) return refused(std::move(first.error()));
  Own own = ramp_of(*first);
  if (divisible && !ramp_within(run, ages, ratio, dshr, pseudo, own.creep)) return halves();
  CaseState inc;
  for (std::size_t pass = 0;; ++pass) {
    Forces with_ramp = pseudo;
    for (std::size_t p = 0; p < n; ++p) {
      for (std::size_t j = 0; j < 12; ++j) with_ramp[p][j] += own.creep[p][j];
    }
    ++run.creep_solves;
    auto solved = gnl_stage_increment(run, run.stage_view(), run.acc, run.regime,
                                      rate_creep_loads(run, ages, ratio, dshr, with_ramp), tendons);
    if (!solved) return refused(std::move(solved.error()));
    inc = std::move(*solved);
    Own next = ramp_of(inc);
    double moved = 0.0;
    double size = 0.0;
    double floor = 0.0;
    for (std::size_t p = 0; p < n; ++p) {
      if (!ramps(run, p)) continue;
      const Rigidities rig = rigidity(run, p);
      std::array<double, 12> d{};
      for (std::size_t j = 0; j < 12; ++j) d[j] = next.creep[p][j] - own.creep[p][j];
      moved = std::max(moved, strain_size(run, p, rig, ratio, d, 0.0));
      size = std::max(size, strain_size(run, p, rig, ratio, next.creep[p], 0.0));
      floor = std::max(floor, ratio * ramp.factor(ages.group_of[p]) * change_rounding(run, p, rig, inc.bar_forces[p]));
    }
    if (moved <= std::max(kRampSettled * size, floor)) break;
    if (pass + 1 == kRampPasses) {
      if (divisible) return halves();
      break;
    }
    own = std::move(next);
  }
  add_increment(run, "date-creep", inc);
  bank.advance(chain, h.bar_histories, a, b, ages.shifts);
  for (std::size_t p = 0; p < n; ++p) {
    if (!ramps(run, p)) continue;
    const std::array<double, 12>& df = own.change[p];
    bank.absorb_ramp(p, ramp.coeffs[ages.group_of[p]], ramp.fractions, df);
    // The ramp is in the bank: the next recording takes only what the last solve added.
    for (std::size_t j = 0; j < 12; ++j) h.last_forces[p][j] += df[j];
  }
  return true;
}

}  // namespace

std::vector<model::Load> rate_creep_loads(const PhasageRun& run, const ConcreteAges& ages, double ratio,
                                          const std::vector<double>& dshr, const Forces& pseudo) {
  return pool::par_filter_map(run.acc.bar_forces.size(), 16, [&](std::size_t p) -> std::optional<model::Load> {
    if (!creeps(run, p)) return std::nullopt;
    BarState bar;
    bar.bar = run.acc.bar_forces[p].bar;
    bar.length = run.acc.bar_forces[p].length;
    bar.f_local = pseudo[p];
    auto load = creep_strain_load(bar, rigidity(run, p), ratio, 1.0, dshr[ages.group_of[p]]);
    if (!load) return std::nullopt;
    return model::Load{load->load};
  });
}

std::expected<bool, AnalysisError> rate_type_creep(PhasageRun& run, double t, double ratio) {
  if (!run.hereditary) throw std::logic_error("hereditary kernel implies HereditaryState (PhasingState::new invariant)");
  HereditaryState& h = *run.hereditary;
  if (!h.rate_bank || !run.kernel.chain) throw std::logic_error("KelvinChain kernel implies the rate bank (PhasingState::new)");
  const ConcreteAges ages = ConcreteAges::of(run);
  h.record_forces(run.acc.bar_forces, run.date);
  h.rate_bank->absorb(*run.kernel.chain, h.bar_histories, ages.shifts);
  double a = run.date;
  bool solved = false;
  for (const double b : hereditary_steps(run, ages, h, t, ratio)) {
    auto step = ramped_step(run, ages, ratio, a, b);
    if (!step) return step;
    solved = solved || *step;
    a = b;
  }
  if (!solved) return false;
  invalidate_ledgers(run, text::format("Date creep solved under the {} regime at date {} (ledger weighting is a "
                                       "superposition construct — linear-regime timelines only; "
                                       "the raw ledgers stay readable and their sum still reproduces the master "
                                       "state)",
                                       word(run.regime), t));
  return true;
}

}  // namespace ksn::analysis
