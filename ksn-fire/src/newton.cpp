// The fire Newton loop: hot composite sections at the current fibre moduli, the working model's
// equivalent sections and imposed strains, one linear static solve per iteration, the strain
// plane of each heated bar and the hot laws of every fibre, until moduli and forces settle.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fire_buckling.hpp"
#include "fire_prepare.hpp"
#include "fire_section_capacity.hpp"
#include "fire_stiffness_loss.hpp"
#include "fire_strain_limits.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fire {

namespace {

using detail::PreparedFireBar;

// The free-strain resultants a bar's imposed strain and recovery work with: the thermal ones of
// its section in a secant iteration; in a tangent iteration those of (T·ε_k − σ_k)·A, which turn
// the linear solve into a Newton step from the previous state.
struct FreeResultants {
  double n = 0.0;
  double mz = 0.0;
  double my = 0.0;
};

// Per heated bar, what the loop carries from one iteration to the next.
struct BarLoop {
  std::vector<fiber::CompositeFiber> fibers;
  std::vector<double> current;
  std::vector<double> next;
  /// Total strain, stress and secant of every fibre at the last recovery (concrete, then steel).
  std::vector<double> strain;
  std::vector<double> stress;
  std::vector<double> secant;
  fiber::CompositeSection section;
  FreeResultants free;
  /// The moment about local y with which a plane frame holds the bar's free curvature out of its
  /// plane (0 in a grill or a spatial frame).
  double held_my = 0.0;
  /// In a tangent iteration, the secant-weighted centroid of the last state minus the tangent
  /// section's centroid (y, z); 0 in a secant iteration.
  double shift_y = 0.0;
  double shift_z = 0.0;
  /// The strain gradients of the last recovered plane.
  double last_theta_z = 0.0;
  double last_theta_y = 0.0;
  /// Σ σ·A of the last state.
  double last_n = 0.0;
  double det = 0.0;
};

// The tangent section's centroid moved to the secant-weighted centroid of the last state: the
// point a secant iteration takes moments about, so that tangent steps head for the state the
// secant iterations confirm.
void secant_centroid_shift(BarLoop& b) {
  double w = 0.0, wy = 0.0, wz = 0.0;
  for (std::size_t f = 0; f < b.fibers.size(); ++f) {
    const double ea = b.secant[f] * b.fibers[f].area;
    w += ea;
    wy += ea * b.fibers[f].y;
    wz += ea * b.fibers[f].z;
  }
  b.shift_y = w > 0.0 ? wy / w - b.section.yc : 0.0;
  b.shift_z = w > 0.0 ? wz / w - b.section.zc : 0.0;
}

FreeResultants tangent_resultants(const BarLoop& b) {
  FreeResultants r;
  for (std::size_t f = 0; f < b.fibers.size(); ++f) {
    const double w = (b.current[f] * b.strain[f] - b.stress[f]) * b.fibers[f].area;
    r.n += w;
    r.mz += w * (b.fibers[f].y - b.section.yc);
    r.my += w * (b.fibers[f].z - b.section.zc);
  }
  return r;
}

struct Recovery {
  FireBarState state;
  bool converged = false;
  /// The largest of the four convergence measures over its tolerance (<= 1 when converged).
  double residual = 0.0;
};

// The larger of two residuals, a NaN winning.
double worse(double a, double b) { return std::isnan(a) || a > b ? a : b; }

Recovery recover(const PreparedFireBar& p, BarLoop& b, const std::array<double, 6>& forces, bool next_tangent,
                 const NewtonOptions& o) {
  const fiber::CompositeSection& c = b.section;
  const double n = forces[0];
  const double my = forces[4] + b.held_my;
  const double mz = forces[5];
  Recovery out;
  FireBarState& st = out.state;
  st.bar = p.bar;
  st.section = c;
  st.eps_xx = (n + b.free.n) / c.es;
  // Moments about the secant centroid: N times the shift moves them to the tangent centroid.
  const double a = b.free.mz + n * b.shift_y - mz;
  const double bb = b.free.my + n * b.shift_z + my;
  st.theta_z = (c.ei_yy * a - c.ei_yz * bb) / b.det;
  st.theta_y = (c.ei_zz * bb - c.ei_yz * a) / b.det;

  double delta_e = 0.0, s_eps = 0.0, ly = 0.0, lz = 0.0;
  const std::size_t nc = p.concrete_count();
  for (std::size_t f = 0; f < b.fibers.size(); ++f) {
    const fiber::CompositeFiber& fib = b.fibers[f];
    const double dy = fib.y - c.yc;
    const double dz = fib.z - c.zc;
    const double eps = st.eps_xx + st.theta_z * dy + st.theta_y * dz;
    const double mech = eps - fib.eps_th;
    const detail::FibreState s = detail::fibre_state(p, f, mech, o.eps_dead);
    b.next[f] = next_tangent ? s.tangent : s.secant;
    b.strain[f] = eps;
    b.stress[f] = s.stress;
    b.secant[f] = s.secant;
    const double force = s.stress * fib.area;
    st.n += force;
    st.mz += force * dy;
    st.my += force * dz;
    delta_e = std::max(delta_e, std::abs(s.secant - b.current[f]));
    s_eps = std::max({s_eps, std::abs(eps), std::abs(fib.eps_th)});
    ly = std::max(ly, std::abs(dy));
    lz = std::max(lz, std::abs(dz));
    auto& strains = f < nc ? st.fiber_strain : st.steel_strain;
    auto& stresses = f < nc ? st.fiber_stress : st.steel_stress;
    auto& moduli = f < nc ? st.fiber_modulus : st.steel_modulus;
    strains.push_back(eps);
    stresses.push_back(s.stress);
    moduli.push_back(s.secant);
  }
  b.last_theta_z = st.theta_z;
  b.last_theta_y = st.theta_y;
  b.last_n = st.n;
  const double tol_f = o.tol_force * (std::max(s_eps, 1e-12) * c.es + std::abs(n) + std::abs(st.n));
  const double tol_e = o.tol_modulus * p.reference_modulus;
  const double tol_mz = tol_f * std::max(ly, 1e-12);
  const double tol_my = tol_f * std::max(lz, 1e-12);
  out.converged = delta_e <= tol_e && std::abs(st.n - n) <= tol_f && std::abs(st.mz + mz) <= tol_mz &&
                  std::abs(st.my - my) <= tol_my;
  out.residual = worse(worse(delta_e / tol_e, std::abs(st.n - n) / tol_f),
                       worse(std::abs(st.mz + mz) / tol_mz, std::abs(st.my - my) / tol_my));
  return out;
}

// One iteration, steps A to E: hot sections at the current moduli, the working model's
// equivalent sections and imposed strains (Newton-corrected in a tangent iteration), the
// linear solve and the recovery of every bar, writing the next moduli.
struct Iteration {
  FireResult result;
  bool converged = true;
  double residual = 0.0;
};

std::expected<Iteration, FireError> iterate(const std::vector<PreparedFireBar>& heated, detail::WorkingModel& work,
                                            std::vector<BarLoop>& loops, bool tangent, bool next_tangent,
                                            const NewtonOptions& options) {
  // A. Hot sections at the moduli this iteration runs on.
  for (std::size_t k = 0; k < heated.size(); ++k) {
    BarLoop& b = loops[k];
    for (std::size_t f = 0; f < b.fibers.size(); ++f) b.fibers[f].e = b.current[f];
    auto section = fiber::integrate_composite_section(b.fibers);
    if (!section) return std::unexpected(FireError{FireError::SectionIntegration{heated[k].bar, section.error()}});
    b.section = *section;
  }
  // B. Equivalent sections and imposed strains of the working model.
  for (std::size_t k = 0; k < heated.size(); ++k) {
    const PreparedFireBar& p = heated[k];
    BarLoop& b = loops[k];
    const fiber::CompositeSection& c = b.section;
    const model::Props& cold = p.cold_props;
    const double ec = p.cold_material.e;
    const double eeq = c.es / cold.sx;
    const double iy = c.ei_yy / eeq;
    const double iz = c.ei_zz / eeq;
    if (!(iz > 0.0) || !(iy > 0.0)) return std::unexpected(FireError{FireError::SingularHotRigidity{p.bar}});
    model::Props props = cold;
    props.iy = iy;
    props.iz = iz;
    props.ix = cold.ix * ec / eeq;
    if (cold.sy) props.sy = *cold.sy * ec / eeq;
    if (cold.sz) props.sz = *cold.sz * ec / eeq;
    std::get<model::Constant>(work.model.sections[work.first_section + k].kind).props = props;
    work.model.materials[work.first_material + k].e = eeq;
    b.det = c.ei_zz * c.ei_yy - c.ei_yz * c.ei_yz;
    if (detail::singular_bending(c)) return std::unexpected(FireError{FireError::SingularHotRigidity{p.bar}});
    if (tangent) {
      b.free = tangent_resultants(b);
      secant_centroid_shift(b);
    } else {
      b.free = FreeResultants{c.n_th, c.m_th_z, c.m_th_y};
      b.shift_y = 0.0;
      b.shift_z = 0.0;
    }
    auto& strain = std::get<model::ImposedStrain>(work.model.load_cases.front().loads[work.first_strain + k]);
    // In a tangent iteration the bar's strain and moments refer to the secant centroid, as in
    // the secant iterations, so that both kinds share one equilibrium state of the frame.
    strain.eps_x = b.free.n / c.es + b.last_theta_z * b.shift_y + b.last_theta_y * b.shift_z;
    strain.kappa_x = 0.0;
    const double free_mz = b.free.mz + b.last_n * b.shift_y;
    const double free_my = b.free.my + b.last_n * b.shift_z;
    strain.kappa_y = -(c.ei_zz * free_my - c.ei_yz * free_mz) / b.det;
    strain.kappa_z = -(c.ei_yy * free_mz - c.ei_yz * free_my) / b.det;
    // A plane frame has no DOF for an unrolled bar's curvature out of its plane: its fixed out-of-
    // plane DOFs hold it with the clamped bar's moment, EI_y kappa_y. That moment enters the
    // bar's recovery, but is not imposed on the frame, whose results would report it as a force
    // no support carries (and whose loads refuse it).
    b.held_my = 0.0;
    if (work.model.option == model::AnalysisOption::Plane && work.model.bars[p.bar_index].beta == 0.0) {
      b.held_my = c.ei_yy * strain.kappa_y;
      strain.kappa_y = 0.0;
    }
  }
  // C. The whole linear pipeline on the working model.
  auto solved = analysis::solve_static(work.model);
  if (!solved) return std::unexpected(FireError{FireError::Kernel{solved.error()}});
  analysis::CaseResults& case_results = solved->cases.front();
  // E. Strain planes and fibre states.
  Iteration out;
  for (std::size_t k = 0; k < heated.size(); ++k) {
    const PreparedFireBar& p = heated[k];
    if (p.bar_index >= case_results.bar_forces.size() || case_results.bar_forces[p.bar_index].bar != p.bar) {
      return std::unexpected(FireError{FireError::NoForces{p.bar}});
    }
    const auto forces = case_results.bar_forces[p.bar_index].forces_at(options.recovery_xi);
    Recovery r = recover(p, loops[k], forces, next_tangent, options);
    out.converged = out.converged && r.converged;
    out.residual = worse(out.residual, r.residual);
    out.result.bar_states.push_back(std::move(r.state));
  }
  out.result.case_results = std::move(case_results);
  return out;
}

// One run of the loop from the unstrained state: its outcome, the number of iterations it ran,
// whether any ran on tangent moduli, and the moduli the last iteration ran on.
struct Run {
  std::expected<FireResult, FireError> outcome = std::unexpected(FireError{FireError::NotConverged{}});
  std::uint64_t iterations = 0;
  bool tangents = false;
  std::vector<std::vector<double>> moduli;
};

Run run_loop(const model::Model& model, const std::vector<PreparedFireBar>& heated, const NewtonOptions& options,
             std::uint64_t max_iterations, bool secant_only) {
  detail::WorkingModel work = detail::working_model(model, heated);
  std::vector<BarLoop> loops(heated.size());
  for (std::size_t k = 0; k < heated.size(); ++k) {
    const PreparedFireBar& p = heated[k];
    BarLoop& b = loops[k];
    for (std::size_t j = 0; j < p.concrete_count(); ++j) {
      b.fibers.push_back({p.fiber_y[j], p.fiber_z[j], p.fiber_area[j], 0.0, p.fiber_eps_th[j]});
      b.current.push_back(1.5 * p.fiber_fc[j] / p.fiber_eps_c1[j]);
    }
    for (std::size_t r = 0; r < p.rebar_y.size(); ++r) {
      b.fibers.push_back({p.rebar_y[r], p.rebar_z[r], p.rebar_area[r], 0.0, p.rebar_eps_th[r]});
      b.current.push_back(p.rebar_laws[r].e);
    }
    b.next.resize(b.fibers.size());
    b.strain.resize(b.fibers.size());
    b.stress.resize(b.fibers.size());
    b.secant.resize(b.fibers.size());
  }
  Run run;
  const auto fail = [&](FireError e) {
    for (const BarLoop& b : loops) run.moduli.push_back(b.current);
    run.outcome = std::unexpected(std::move(e));
    return std::move(run);
  };

  // Tangent iterations may only accelerate the secant iteration, whose fixed point is the
  // state sought: on an indeterminate member in bending the tangent steps settle on a state of
  // their own (or lose their bending rigidity), and cycling between the two kinds never
  // converges. So the loop runs on secant moduli for good once a tangent step fails (that
  // iteration runs again on the secants of the last state), or once a tangent cycle leaves the
  // residual of the next secant iteration above half that of the secant iteration before it.
  bool tangent_since_secant = false;
  double secant_residual = std::numeric_limits<double>::infinity();
  for (std::uint64_t it = 1; it <= max_iterations; ++it) {
    poll_interrupt();
    run.iterations = it;
    const bool tangent = !secant_only && it > 1 && it % options.periode != 0;
    run.tangents = run.tangents || tangent;
    // D. The kind of the moduli the next iteration runs on.
    bool next_tangent = !secant_only && (it + 1) % options.periode != 0;
    auto step = iterate(heated, work, loops, tangent, next_tangent, options);
    if (!step && tangent) {
      secant_only = true;
      next_tangent = false;
      for (BarLoop& b : loops) b.current = b.secant;
      step = iterate(heated, work, loops, false, false, options);
    }
    if (!step) return fail(step.error());
    // F. Converged, or the next moduli become current.
    if (step->converged) {
      if (auto failed = detail::strain_beyond_limits(heated, step->result.bar_states, options.recovery_xi)) {
        return fail(FireError{*failed});
      }
      if (auto beyond = detail::forces_beyond_sections(heated, step->result.bar_states, step->result.case_results,
                                                       options)) {
        const auto at = std::find_if(heated.begin(), heated.end(),
                                     [&](const PreparedFireBar& p) { return p.bar == beyond->bar; });
        beyond->restraint_node = detail::restraining_support(work.model, at->bar_index, beyond->xi);
        if (beyond->restraint_node) {
          beyond->hinged = detail::beyond_hinged_ends(work.model, heated, step->result.bar_states,
                                                      step->result.case_results, *beyond, options);
        }
        return fail(FireError{*beyond});
      }
      auto buckled = detail::buckling_beyond(work.model, heated, step->result.case_results);
      if (!buckled) return fail(buckled.error());
      if (*buckled) return fail(FireError{**buckled});
      step->result.case_results.non_superposable = true;
      step->result.iterations = it;
      run.outcome = std::move(step->result);
      return run;
    }
    if (tangent) {
      tangent_since_secant = true;
    } else {
      if (tangent_since_secant && !(step->residual <= 0.5 * secant_residual)) {
        secant_only = true;
        for (BarLoop& b : loops) b.next = b.secant;
      }
      secant_residual = step->residual;
      tangent_since_secant = false;
    }
    for (BarLoop& b : loops) b.current.swap(b.next);
  }
  return fail(FireError{FireError::NotConverged{options.max_iterations}});
}

}  // namespace

std::expected<FireResult, FireError> solve_fire(const model::Model& model, std::span<const FireBar> bars,
                                                const NewtonOptions& options) {
  if (auto ok = detail::check_options(options); !ok) return std::unexpected(ok.error());
  auto prepared = detail::prepare_fire_bars(model, bars);
  if (!prepared) return std::unexpected(prepared.error());
  const std::vector<PreparedFireBar>& heated = *prepared;

  Run run = run_loop(model, heated, options, options.max_iterations, false);
  if (run.outcome) return std::move(run.outcome);
  auto lost = detail::stiffness_loss(model, heated, run.moduli, run.outcome.error(), options.recovery_xi);
  if (!lost) return std::unexpected(run.outcome.error());
  // Tangent steps can overshoot into a state that has lost its stiffness though an equilibrium
  // exists. The secant iteration from the unstrained state approaches the first equilibrium
  // without overshooting it, so the loss is told as the member's failure only once that path,
  // within what is left of the iteration cap, meets it too.
  if (run.tangents) {
    const std::uint64_t used = run.iterations;
    if (used >= options.max_iterations) return std::unexpected(FireError{FireError::NotConverged{options.max_iterations}});
    run = run_loop(model, heated, options, options.max_iterations - used, true);
    if (run.outcome) {
      run.outcome->iterations += used;
      return std::move(run.outcome);
    }
    lost = detail::stiffness_loss(model, heated, run.moduli, run.outcome.error(), options.recovery_xi);
    if (!lost) return std::unexpected(run.outcome.error());
  }
  return std::unexpected(FireError{std::move(*lost)});
}

}  // namespace ksn::fire
