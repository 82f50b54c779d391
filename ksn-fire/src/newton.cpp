// The fire Newton loop: hot composite sections at the current fibre moduli, the working model's
// equivalent sections and imposed strains, one linear static solve per iteration, the strain
// plane of each heated bar and the hot laws of every fibre, until moduli and forces settle.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fire_buckling.hpp"
#include "fire_kernel.hpp"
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
  /// Whether a plane frame holds the bar's curvature out of its plane at 0 (an unrolled bar of a
  /// plane frame): the section then bends about local z alone, and the frame's fixed DOFs carry
  /// whatever moment about local y that takes.
  bool held = false;
  /// The frame's forces at the last recovery about the bar axis, as the section carries them
  /// (N, −Mz, My): the working bar carries the coupling of axial force and bending through them.
  double axis_n = 0.0;
  double axis_mz = 0.0;
  double axis_my = 0.0;
  /// Those the current iteration's imposed strain was built from.
  double used_n = 0.0;
  double used_mz = 0.0;
  double used_my = 0.0;
  double det = 0.0;
};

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

// The bending rigidities' inverse applied to the section centre's offset from the bar axis,
// D⁻¹·(yc, zc), its z (paired with moments about z) and y components: the strain the centre's
// offset draws from a moment about the axis. A bar held in its plane bends about z alone.
struct AxisCoupling {
  double wz = 0.0;
  double wy = 0.0;
};

AxisCoupling axis_coupling(const BarLoop& b) {
  const fiber::CompositeSection& c = b.section;
  if (b.held) return {c.yc / c.ei_zz, 0.0};
  return {(c.ei_yy * c.yc - c.ei_yz * c.zc) / b.det, (c.ei_zz * c.zc - c.ei_yz * c.yc) / b.det};
}

struct Recovery {
  FireBarState state;
  bool converged = false;
  /// The largest of the convergence measures over its tolerance (<= 1 when converged).
  double residual = 0.0;
};

// The larger of two residuals, a NaN winning.
double worse(double a, double b) { return std::isnan(a) || a > b ? a : b; }

// `rounding` is that of the frame's N, Mz and My (`KernelSolution::rounding`). Carried to the
// strain plane it is the noise of the fibres' strains: each test admits what that noise moves,
// twice where the test compares two iterations, each with its own.
Recovery recover(const PreparedFireBar& p, BarLoop& b, const std::array<double, 6>& forces,
                 const std::array<double, 3>& rounding, bool next_tangent, const NewtonOptions& o) {
  const fiber::CompositeSection& c = b.section;
  const double n = forces[0];
  const double my = forces[4];
  const double mz = forces[5];
  Recovery out;
  FireBarState& st = out.state;
  st.bar = p.bar;
  st.section = c;
  st.eps_xx = (n + b.free.n) / c.es;
  // The frame's moments act about the bar axis; about the section's centre N adds its lever.
  const double a = b.free.mz - mz - n * c.yc;
  const double bb = b.free.my + my - n * c.zc;
  st.theta_z = b.held ? a / c.ei_zz : (c.ei_yy * a - c.ei_yz * bb) / b.det;
  st.theta_y = b.held ? 0.0 : (c.ei_zz * bb - c.ei_yz * a) / b.det;
  const auto [round_n, round_mz, round_my] = rounding;
  const double round_a = round_mz + std::abs(c.yc) * round_n;
  const double round_b = b.held ? 0.0 : round_my + std::abs(c.zc) * round_n;
  const double round_eps = round_n / c.es;
  const double round_theta_z = b.held ? round_a / c.ei_zz : (c.ei_yy * round_a + std::abs(c.ei_yz) * round_b) / b.det;
  const double round_theta_y = b.held ? 0.0 : (c.ei_zz * round_b + std::abs(c.ei_yz) * round_a) / b.det;
  const double tol_e = o.tol_modulus * p.reference_modulus;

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
    double change = std::abs(s.secant - b.current[f]);
    if (change > tol_e) {
      // The secant anywhere within twice the strain's noise of this strain (a fibre at its
      // cracking strain has either modulus and no stress to speak of).
      const double noise = 2.0 * (round_eps + std::abs(dy) * round_theta_z + std::abs(dz) * round_theta_y);
      const double below = detail::fibre_state(p, f, mech - noise, o.eps_dead).secant;
      const double above = detail::fibre_state(p, f, mech + noise, o.eps_dead).secant;
      change -= std::max(std::abs(below - s.secant), std::abs(above - s.secant));
    }
    delta_e = std::max(delta_e, change);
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
  b.axis_n = n;
  b.axis_mz = -mz;
  b.axis_my = my;
  const double tol_rel = o.tol_force * (std::max(s_eps, 1e-12) * c.es + std::abs(n) + std::abs(st.n));
  const double tol_f = std::max(tol_rel, 2.0 * round_n);
  const double tol_mz = std::max(tol_rel * std::max(ly, 1e-12), 2.0 * round_a);
  const double tol_my = std::max(tol_rel * std::max(lz, 1e-12), 2.0 * round_b);
  // The frame took the coupling of axial force and bending from the last iteration's forces:
  // its bar matches the section only once these have settled (moments and axial strain).
  const AxisCoupling lever = axis_coupling(b);
  const double dn = n - b.used_n;
  const double lag_strain = std::abs(lever.wz * (-mz - b.used_mz) + lever.wy * (my - b.used_my));
  const double tol_lag_strain =
      std::max(tol_rel, 2.0 * c.es * (std::abs(lever.wz) * round_mz + std::abs(lever.wy) * round_my));
  const double lag =
      worse(worse(std::abs(c.yc * dn) / tol_mz, std::abs(c.zc * dn) / tol_my), lag_strain * c.es / tol_lag_strain);
  const double mz_miss = std::abs(st.mz + mz + n * c.yc);
  const double my_miss = b.held ? 0.0 : std::abs(st.my - my + n * c.zc);
  out.converged = delta_e <= tol_e && std::abs(st.n - n) <= tol_f && mz_miss <= tol_mz && my_miss <= tol_my &&
                  lag <= 1.0;
  out.residual = worse(worse(worse(delta_e / tol_e, std::abs(st.n - n) / tol_f),
                             worse(mz_miss / tol_mz, my_miss / tol_my)),
                       lag);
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
    poll_interrupt();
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
    b.det = c.ei_zz * c.ei_yy - c.ei_yz * c.ei_yz;
    if (detail::singular_bending(c)) return std::unexpected(FireError{FireError::SingularHotRigidity{p.bar}});
    // The frame's bar lies on the axis through its nodes, the section's centre at (yc, zc) off
    // it, where about the axis the section couples its axial force and bending. The bar takes
    // the section's axial compliance about the axis and its bending rigidities; the cross terms
    // enter its imposed strain from the last iteration's forces.
    b.held = work.model.option == model::AnalysisOption::Plane && work.model.bars[p.bar_index].beta == 0.0;
    const AxisCoupling lever = axis_coupling(b);
    const double eeq = c.es / (1.0 + c.es * (lever.wz * c.yc + lever.wy * c.zc)) / cold.sx;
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
    b.free = tangent ? tangent_resultants(b) : FreeResultants{c.n_th, c.m_th_z, c.m_th_y};
    b.used_n = b.axis_n;
    b.used_mz = b.axis_mz;
    b.used_my = b.axis_my;
    auto& strain = std::get<model::ImposedStrain>(work.model.load_cases.front().loads[work.first_strain + k]);
    strain.eps_x = b.free.n / c.es - (lever.wz * (b.used_mz + b.free.mz) + lever.wy * (b.used_my + b.free.my));
    strain.kappa_x = 0.0;
    const double free_mz = b.free.mz - b.used_n * c.yc;
    const double free_my = b.free.my - b.used_n * c.zc;
    strain.kappa_y = b.held ? 0.0 : -(c.ei_zz * free_my - c.ei_yz * free_mz) / b.det;
    strain.kappa_z = b.held ? -free_mz / c.ei_zz : -(c.ei_yy * free_mz - c.ei_yz * free_my) / b.det;
  }
  // C. The whole linear pipeline on the working model.
  auto solved = detail::solve_kernel(work.model);
  if (!solved) return std::unexpected(FireError{FireError::Kernel{solved.error()}});
  analysis::CaseResults& case_results = solved->case_results;
  // E. Strain planes and fibre states.
  Iteration out;
  for (std::size_t k = 0; k < heated.size(); ++k) {
    poll_interrupt();
    const PreparedFireBar& p = heated[k];
    if (p.bar_index >= case_results.bar_forces.size() || case_results.bar_forces[p.bar_index].bar != p.bar) {
      return std::unexpected(FireError{FireError::NoForces{p.bar}});
    }
    const auto forces = case_results.bar_forces[p.bar_index].forces_at(options.recovery_xi);
    Recovery r = recover(p, loops[k], forces, solved->rounding[p.bar_index], next_tangent, options);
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
    poll_interrupt();
    const PreparedFireBar& p = heated[k];
    BarLoop& b = loops[k];
    b.fibers.reserve(p.fiber_count());
    b.current.reserve(p.fiber_count());
    for (std::size_t j = 0; j < p.concrete_count(); ++j) {
      b.fibers.push_back({p.fiber_y[j], p.fiber_z[j], p.fiber_area[j], 0.0, p.fiber_eps_th[j]});
    }
    for (std::size_t r = 0; r < p.rebar_y.size(); ++r) {
      b.fibers.push_back({p.rebar_y[r], p.rebar_z[r], p.rebar_area[r], 0.0, p.rebar_eps_th[r]});
    }
    for (std::size_t f = 0; f < p.fiber_count(); ++f) b.current.push_back(detail::initial_modulus(p, f));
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
