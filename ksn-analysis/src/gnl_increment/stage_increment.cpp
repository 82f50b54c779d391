// The geometric-nonlinear stage increment: the common prelude (inactive-bar loads, the
// active-cable guard, the empty shortcuts), the second-order fixed point about the
// accumulated axial field on one tangent pattern, and the co-rotational solve on the nodes
// moved by the accumulated translations.
#include "ksn/analysis/gnl_stage_increment.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/analysis/corot_solve.hpp"
#include "ksn/analysis/dense_ops.hpp"
#include "ksn/analysis/gnl_bar_operations.hpp"
#include "ksn/analysis/multi_case_solve.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/analysis/second_order.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/analysis/slot_matrix.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

constexpr std::size_t kMaxPasses = 30;
constexpr double kTolRelDu = 1e-12;
constexpr double kTolRelRes = 1e-10;
/// The rounding of a bar's axial-force change N − N_acc, relative to the larger of the two:
/// the sums that give N and the difference each round by eps.
constexpr double kAxialChangeRounding = 4.0 * DBL_EPSILON;
/// As in the pass's own floors, the change between two passes holds the errors of both.
constexpr double kHistoryChangeRounding = 8.0;
/// A fixed point about a deflected state whose displacement change and residual are both below
/// kSlowRel at kMaxPasses is an equilibrium still contracting slowly (a frame swaying by metres
/// under creep, whose axial forces move with each pass's sway and act on that sway): it runs on
/// to kSlowMaxPasses, to the same tolerances, before it is refused.
constexpr double kSlowRel = 1e-6;
constexpr std::size_t kSlowMaxPasses = 60;

using Vec12s = std::vector<std::array<double, 12>>;

/// Per-bar vectors in model bar order, zero for the bars outside the working model.
struct ModelLayout {
  Vec12s f_local;
  Vec12s d_local;
};

ModelLayout zero_layout(const PhasingState& state) {
  return {Vec12s(state.model->bars.size(), std::array<double, 12>{}),
          Vec12s(state.model->bars.size(), std::array<double, 12>{})};
}

/// Writes one working bar's vectors at its model position (an id the run lacks is skipped).
void place(const PhasingState& state, ModelLayout& layout, model::Id bar, const std::array<double, 12>& f,
           const std::array<double, 12>& d) {
  const auto pos = state.index.bar(bar);
  if (!pos) return;
  layout.f_local[*pos] = f;
  layout.d_local[*pos] = d;
}

AnalysisError non_finite(const char* context) {
  return AnalysisError(solver::SolverError{solver::SolverError::NonFiniteSolution{context}});
}

bool all_finite(std::span<const double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

AnalysisError second_order_failure(std::string kind, std::string message) {
  return AnalysisError(AnalysisError::SecondOrderIncrement{std::move(kind), std::move(message)});
}

std::expected<solver::CscMatrix, AnalysisError> geometric(const PreparedSystem& sys, std::span<const double> n) {
  auto kg = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames);
  if (!kg) return std::unexpected(AnalysisError(std::move(kg.error())));
  return std::move(*kg);
}

/// What the increment starts from, bar by bar in the working model's order: the accumulated
/// axial force and the bar's own local end displacements.
struct AccumulatedBars {
  std::vector<double> axial;
  std::vector<elements::Vec12> d_local;
};

/// The change of every working bar's axial force from the accumulated one.
std::vector<double> axial_change(std::span<const double> n, const AccumulatedBars& acc) {
  std::vector<double> out(n.size());
  for (std::size_t k = 0; k < n.size(); ++k) out[k] = n[k] - acc.axial[k];
  return out;
}

/// F, plus KG(N)·u_presc on the free rows when the increment imposes displacements (the
/// geometric share of the imposed-displacement correction; the elastic share is in F), less
/// the load of the axial-force change on the deflection the bars already carry: with it the
/// increment closes the equilibrium of the whole state, [K_e − KG(N)]·(d_acc + du) = F_acc + F,
/// so the order in which loads arrive does not change where they end.
std::vector<double> right_hand_side(const PreparedSystem& sys, std::span<const double> f,
                                    std::span<const double> n, const std::vector<double>& u_presc,
                                    const AccumulatedBars& acc) {
  std::vector<double> rhs(f.begin(), f.end());
  if (!u_presc.empty()) add_geometric_forces(sys, n, u_presc, rhs);
  subtract_geometric_history(sys, axial_change(n, acc), acc.d_local, rhs);
  return rhs;
}

/// The floor below which a pass's displacement change is the rounding of the history load:
/// the axial-force change N − N_acc rounds by about eps·max(|N|, |N_acc|), which acts on the
/// deflection the bars already carry. Once a structure has crept far from its chord (a frame
/// swaying by metres past its effective critical load) that load is large beside the
/// increment's own, and its rounding, solved with the pass's factor, moves the increment from
/// pass to pass by more than the solve's own forward error: a change below this floor is not
/// a fixed point still moving.
double history_rounding_floor(const PreparedSystem& sys, std::span<const double> n, const AccumulatedBars& acc,
                              const HeldLdlt& factor, std::span<const double> du) {
  std::vector<double> rounding(n.size());
  for (std::size_t k = 0; k < n.size(); ++k) {
    rounding[k] = kAxialChangeRounding * std::max(std::abs(n[k]), std::abs(acc.axial[k]));
  }
  std::vector<double> moved(du.size(), 0.0);
  subtract_geometric_history(sys, rounding, acc.d_local, moved);
  factor.factor().solve(moved.data(), moved.size(), 1);
  return kHistoryChangeRounding * max_abs(moved) / std::max(max_abs(du), DBL_MIN);
}

/// Adds to each bar whose axial force changed the geometric end forces of that change on its
/// accumulated deflection, in its end forces, its second-order record (opened at the new axial
/// force where the increment has none) and, through its frame and end-offset link, the
/// reactions: the increment's geometric end forces are then G(N)·d − G(N_acc)·d_acc.
void add_geometric_history(const PreparedSystem& sys, std::span<const double> n, const AccumulatedBars& acc,
                           CaseResults& c) {
  const std::vector<double> dn = axial_change(n, acc);
  for (std::size_t k = 0; k < sys.elements.size(); ++k) {
    if (dn[k] == 0.0) continue;
    const assembly::BarElement& el = sys.elements[k];
    if (el.bar >= c.bar_forces.size()) throw std::logic_error("no bar record for an element");
    BarForces& bf = c.bar_forces[el.bar];
    const elements::Vec12 f = geometric_history_forces(el, dn[k], acc.d_local[k]);
    if (!bf.second_order) bf.second_order = SecondOrderSpan{n[k], {}};
    for (std::size_t d = 0; d < 12; ++d) {
      bf.f_local[d] += f[d];
      bf.second_order->geometric[d] += f[d];
    }
    const elements::Vec12 on_nodes = bar_nodal_image(el, f);
    for (std::size_t d = 0; d < 6; ++d) {
      c.reactions[6 * el.node_or + d] += on_nodes[d];
      c.reactions[6 * el.node_ex + d] += on_nodes[6 + d];
    }
  }
}

/// Recovery at du, the geometric end forces of every loaded bar in its end forces and the
/// reactions, and the increment in the model layout; each bar's second-order record goes with
/// it, with the rigidities its beam-column is read with.
std::expected<CaseState, AnalysisError> finish_second_order(const PhasingState& state, const PreparedSystem& sys,
                                                            const model::Model& working,
                                                            const model::LoadCase& load_case,
                                                            SingleCaseSolution solution, std::span<const double> n,
                                                            const AccumulatedBars& acc) {
  auto recovered = recover_single_case(sys, working, load_case, std::move(solution));
  if (!recovered) return std::unexpected(std::move(recovered.error()));
  CaseResults& c = *recovered;
  add_geometric_end_forces(sys, n, c);
  add_geometric_history(sys, n, acc, c);
  if (!all_finite(c.reactions)) return std::unexpected(non_finite("second-order stage-increment corrected reactions"));
  ModelLayout layout = zero_layout(state);
  for (const BarForces& bf : c.bar_forces) place(state, layout, bf.bar, bf.f_local, bf.d_local);
  CaseState out = state_from_vectors(state, std::move(c.u_full), std::move(c.reactions), layout.f_local, layout.d_local);
  // The loads between the ends stay with the increment, as in the linear regime, so in-span
  // reads of the states and the creep of the bars see them.
  for (const BarForces& bf : c.bar_forces) {
    BarState& placed = out.bar_forces[*state.index.bar(bf.bar)];
    add_span(placed, bf, 1.0);
    if (!bf.second_order) continue;
    placed.second_order = bf.second_order;
    take_rigidities(placed, bf);
  }
  return out;
}

/// The tendons' share of the member at model position `pos` in `forces` (none when empty).
double tendon_share(std::span<const double> forces, std::size_t pos) {
  if (forces.empty()) return 0.0;
  if (pos >= forces.size()) throw std::logic_error("stage increment: fewer tendon forces than bars");
  return forces[pos];
}

/// The model position of each working bar, checked against the accumulated state.
std::vector<std::size_t> working_positions(const PhasingState& state, const model::Model& working,
                                           const CaseState& acc) {
  std::vector<std::size_t> out;
  out.reserve(working.bars.size());
  for (const model::Bar& b : working.bars) {
    const auto pos = state.index.bar(b.id);
    if (!pos || *pos >= acc.bar_forces.size()) {
      throw std::logic_error("stage increment: a working bar has no accumulated state");
    }
    out.push_back(*pos);
  }
  return out;
}

/// The accumulated axial force of the member at model position `pos`: its concrete's with the
/// tendons it holds before the increment.
double member_axial(const CaseState& acc, const MemberTendons& tendons, std::size_t pos) {
  return mean_axial_force(acc.bar_forces[pos].f_local) + tendon_share(tendons.before, pos);
}

std::expected<CaseState, AnalysisError> second_order_increment(const PhasingState& state, const model::Model& working,
                                                               const CaseState& acc, const model::LoadCase& load_case,
                                                               const MemberTendons& tendons, GnlIncrementCost& cost) {
  const std::vector<std::size_t> positions = working_positions(state, working, acc);
  AccumulatedBars before;
  before.axial.reserve(positions.size());
  before.d_local.reserve(positions.size());
  for (const std::size_t pos : positions) {
    before.axial.push_back(member_axial(acc, tendons, pos));
    before.d_local.push_back(acc.bar_forces[pos].d_local);
  }
  const std::vector<double>& n_acc = before.axial;
  for (const model::Support& s : working.supports) {
    if (!std::holds_alternative<model::Unilateral>(s.kind)) continue;
    return std::unexpected(second_order_failure(
        "unsupported", text::format("DECOL unilateral support at node {}: the active-set x geometric-stiffness "
                                    "interplay is not represented in K_T",
                                    s.node)));
  }
  auto index = working.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto prepared = prepare_linear_system(working, std::move(*index));
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const PreparedSystem& sys = *prepared;
  if (auto ok = model::validate_load_case(working, sys.index, load_case); !ok) {
    return std::unexpected(AnalysisError(std::move(ok.error())));
  }
  auto linear = solve_single_case(sys, load_case);
  if (!linear) return std::unexpected(std::move(linear.error()));
  SingleCaseSolution& solution = *linear;

  const std::size_t nf = sys.dof_map.n_free;
  std::vector<double> g = bar_fixed_end_axial(solution.loads.bar_loads);
  // A tendon's loss changes the concrete's axial force through the loss's loads, and the
  // tendon's own share by what no displacement makes, as a load within the bar does.
  for (std::size_t k = 0; k < positions.size() && k < g.size(); ++k) {
    g[k] += tendon_share(tendons.after, positions[k]) - tendon_share(tendons.before, positions[k]);
  }
  std::vector<double> axial = total_axial_forces(sys, g, n_acc, solution.u_full);
  const auto none = [](std::span<const double> v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; });
  };
  if (none(axial) && none(n_acc)) {
    return finish_second_order(state, sys, working, load_case, std::move(solution), axial, before);
  }
  std::vector<double> u_presc;
  if (!solution.loads.imposed.empty()) {
    u_presc.assign(6 * working.nodes.size(), 0.0);
    for (const auto& [k, value] : solution.loads.imposed) u_presc[k] = value;
  }
  std::vector<double> f(nf, 0.0);
  std::copy_n(solution.loads.free.begin(), std::min(nf, solution.loads.free.size()), f.begin());

  // One pattern for every pass: each pass rewrites the geometric slots only.
  auto pattern = pdelta_template(sys);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  const solver::CscMatrix& templ = pattern->kg_unit;
  SlotMatrix& tangent = pattern->tangent;
  auto kg = geometric(sys, axial);
  if (!kg) return std::unexpected(std::move(kg.error()));

  std::vector<double> slots(tangent.slot_count());
  std::vector<double> du_prev(solution.solution.data(), solution.solution.data() + nf);
  std::vector<double> ku(nf), kgu(nf);
  HeldLdlt factor;
  const bool deflected = std::ranges::any_of(
      before.d_local, [](const elements::Vec12& d) { return std::ranges::any_of(d, [](double x) { return x != 0.0; }); });
  for (std::size_t k = 0;;) {
    if (auto filled = fill_geometric_slots(templ, *kg, slots); !filled) return std::unexpected(filled.error());
    tangent.refill(slots);
    if (auto fact = factor.factorize(tangent.matrix()); !fact) {
      return std::unexpected(AnalysisError(std::move(fact.error())));
    }
    const Inertia inertia = factor.factor().inertia();
    if (inertia.negative != 0) {
      return std::unexpected(second_order_failure(
          "beyond_critical",
          text::format("tangent K_e - KG(N_acc + N(du)) went indefinite at iteration {} ({} negative pivots): the "
                       "stage load exceeds the critical load of the accumulated + increment axial state; reduce "
                       "the stage load or run a buckling analysis for the critical multiplier",
                       k + 1, inertia.negative)));
    }
    const std::vector<double> solved_rhs = right_hand_side(sys, f, axial, u_presc, before);
    std::vector<double> du = solved_rhs;
    factor.factor().solve(du.data(), nf, 1);
    if (!all_finite(du)) return std::unexpected(non_finite("second-order stage-increment iterate"));
    const double rel_du = relative_change(du, du_prev);

    const std::vector<double> du_full = expand_solution(sys.dof_map, sys.frames, du, solution.loads.imposed);
    std::vector<double> next = total_axial_forces(sys, g, n_acc, du_full);
    auto kg_next = geometric(sys, next);
    if (!kg_next) return std::unexpected(std::move(kg_next.error()));
    const std::vector<double> rhs = right_hand_side(sys, f, next, u_presc, before);
    sparse_matvec(sys.stiffness, du, ku);
    sparse_matvec(*kg_next, du, kgu);
    const double rel_res = relative_residual(rhs, ku, kgu);
    const PassFloors floors =
        pass_rounding_floors({sys.stiffness, *kg_next, tangent.matrix(), solved_rhs, rhs, du, ku, kgu}, factor);
    const double tol_du = std::max({kTolRelDu, floors.rel_du, history_rounding_floor(sys, next, before, factor, du)});
    const double tol_res = std::max(kTolRelRes, floors.rel_res);
    ++k;
    cost.passes = k;
    axial = std::move(next);
    kg = std::move(kg_next);
    if (rel_du <= tol_du && rel_res <= tol_res) {
      std::copy(du.begin(), du.end(), solution.solution.data());
      return finish_second_order(state, sys, working, load_case, std::move(solution), axial, before);
    }
    const bool slow = deflected && rel_res <= kSlowRel && rel_du <= kSlowRel && k < kSlowMaxPasses;
    if (k >= kMaxPasses && !slow) {
      return std::unexpected(second_order_failure(
          "not_converged", text::format("P-Delta fixed point: no convergence after {} iterations (last rel_du "
                                        "{:.3e} vs tol {:.3e}, last rel_res {:.3e} vs tol {:.3e})",
                                        k, rel_du, tol_du, rel_res, tol_res)));
    }
    du_prev = std::move(du);
  }
}

/// The tag of each co-rotational failure kind, in the kinds' order.
constexpr const char* kCorotTags[] = {
    "bad_options",           "single_case_required", "variable_section_unsupported", "cable_elements_unsupported",
    "support_unsupported",   "load_unsupported",     "stiffness_free_dof",           "invalid_state",
    "analysis",              "not_converged",        "unstable_state",               "limit_point_passed",
};
static_assert(std::size(kCorotTags) == std::variant_size_v<CorotError::Variant>);

AnalysisError corot_failure(CorotError error) {
  if (auto* inner = std::get_if<CorotError::Analysis>(&error.value)) return std::move(inner->error);
  return AnalysisError(AnalysisError::CorotationalIncrement{kCorotTags[error.value.index()], error.message()});
}

std::expected<CaseState, AnalysisError> corotational_increment(const PhasingState& state, const model::Model& working,
                                                               const CaseState& acc, const model::LoadCase& load_case,
                                                               const MemberTendons& tendons) {
  model::Model moved = working.deep_copy();
  if (acc.u_full.size() < 6 * moved.nodes.size()) {
    throw std::logic_error("stage increment: the accumulated displacements are shorter than the node layout");
  }
  // Translations only: the bar frames follow from the moved nodes and the unchanged roll angles.
  for (std::size_t i = 0; i < moved.nodes.size(); ++i) {
    moved.nodes[i].pos.x += acc.u_full[6 * i];
    moved.nodes[i].pos.y += acc.u_full[6 * i + 1];
    moved.nodes[i].pos.z += acc.u_full[6 * i + 2];
  }
  moved.load_cases = {load_case};
  // The bars carry into the increment the axial forces the earlier stages left in their
  // members: held in their chords, they act on the deflection this increment makes, as one
  // solve of all the loads would have them do. The nodal forces that balance them at the moved
  // positions join the increment's loads and the end forces they hold are taken off again
  // below, so the increment is the change of the state.
  const std::vector<std::size_t> positions = working_positions(state, moved, acc);
  std::vector<double> axial(positions.size(), 0.0);
  for (std::size_t i = 0; i < positions.size(); ++i) axial[i] = member_axial(acc, tendons, positions[i]);
  const bool prestressed = std::any_of(axial.begin(), axial.end(), [](double n) { return n != 0.0; });
  if (prestressed) {
    auto balance = corot_prestress_balance(moved, axial);
    if (!balance) return std::unexpected(corot_failure(std::move(balance.error())));
    auto& case_loads = moved.load_cases.front().loads;
    case_loads.insert(case_loads.end(), balance->begin(), balance->end());
  }
  const CorotOptions options{.max_iterations = 50,
                             .tol_rel = 1e-12,
                             .tol_abs = 0.0,
                             .tol_energy_rel = 1e-12,
                             .tol_energy_abs = 0.0,
                             .substeps = 10,
                             .max_backtracks = 40};
  auto solved = prestressed ? solve_nonlinear_prestressed(moved, options, axial) : solve_nonlinear(moved, options);
  if (!solved) return std::unexpected(corot_failure(std::move(solved.error())));
  auto index = moved.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  const assembly::SupportFrames frames = assembly::support_frames(moved, *index);
  auto elements = assembly::element_stiffnesses(moved, *index, frames);
  if (!elements) return std::unexpected(AnalysisError(std::move(elements.error())));
  CorotResult& r = *solved;
  ModelLayout layout = zero_layout(state);
  const std::size_t count = std::min(r.bar_forces.size(), elements->size());
  for (std::size_t i = 0; i < count; ++i) {
    const assembly::BarElement& el = (*elements)[i];
    elements::Vec12 ue;
    for (std::size_t d = 0; d < 6; ++d) {
      ue[d] = r.u_full[6 * el.node_or + d];
      ue[6 + d] = r.u_full[6 * el.node_ex + d];
    }
    // At a release the bar turns apart from its node; the co-rotational increment takes nodal
    // loads only, so no span load enters the bar's own end rotation.
    std::array<double, 12> d = bar_end_forces(el, ue).d_local;
    set_released_end_rotations(el, std::nullopt, d);
    std::array<double, 12> f = r.bar_forces[i].local_force;
    f[0] += axial[i];
    f[6] -= axial[i];
    place(state, layout, r.bar_forces[i].bar, f, d);
  }
  if (!all_finite(r.u_full) || !all_finite(r.reactions)) {
    return std::unexpected(non_finite("corotational stage-increment converged state"));
  }
  return state_from_vectors(state, std::move(r.u_full), std::move(r.reactions), layout.f_local, layout.d_local);
}

}  // namespace

std::expected<CaseState, AnalysisError> gnl_stage_increment(const PhasingState& state, const StageView& view,
                                                            const CaseState& acc, AnalysisRegime regime,
                                                            std::span<const model::Load> loads,
                                                            const MemberTendons& tendons, GnlIncrementCost* cost) {
  GnlIncrementCost ignored;
  GnlIncrementCost& counted = cost != nullptr ? *cost : ignored;
  counted.passes = 0;
  if (regime == AnalysisRegime::Linear) throw std::logic_error("stage increment: the linear regime is not geometric");
  for (const model::Load& load : loads) {
    const auto bar = loaded_bar(load);
    if (bar && !view.active_bars.contains(*bar)) {
      return std::unexpected(AnalysisError(AnalysisError::LoadOnInactiveBar{*bar}));
    }
  }
  if (!view.active_cables.empty()) {
    return std::unexpected(
        AnalysisError(AnalysisError::RegimeGuard{RegimeError{RegimeError::ActiveCables{std::string(word(regime))}}}));
  }
  if (loads.empty()) return zero_state(state);
  const model::Model working = stage_model(*state.model, view).model;
  if (working.bars.empty()) return zero_state(state);
  const model::LoadCase load_case{-1, std::nullopt, std::vector<model::Load>(loads.begin(), loads.end())};
  if (regime == AnalysisRegime::SecondOrder) {
    return second_order_increment(state, working, acc, load_case, tendons, counted);
  }
  return corotational_increment(state, working, acc, load_case, tendons);
}

}  // namespace ksn::analysis
