// Explicit finite-volume heat conduction over a fibre mesh: conductances of the facets, the
// stable step, the gas-surface balance and the sub-stepped Euler march of one outer step.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ksn/fiber/composite.hpp"
#include "ksn/fire/thermal.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fire {

namespace {

// Marches the cell temperatures of a mesh forward in time with explicit finite volumes. A solver
// comes from make, which first checks the edge conditions and the material. Each pass of step then
// evaluates conductivities and capacities at the current temperatures, derives a stable sub-step
// from them, sums the facet fluxes and updates the caller's field in place. The facet conductances
// in cfl_time_step and the fluxes in step must stay consistent, because the stability bound holds
// only for the exchange it was computed from.
constexpr double kInf = std::numeric_limits<double>::infinity();

std::optional<std::string> invalid_reason(const EdgeBc& bc) {
  // The isfinite test also rejects NaN; zero passes, so an unprotected edge is given as resistance
  // 0.
  const auto non_negative = [](double x) { return std::isfinite(x) && x >= 0.0; };
  if (const auto* w = std::get_if<EdgeBc::Wall>(&bc.value)) {
    if (!fiber::valid_temperature(w->t_surface_c)) return "wall temperature must be finite and above absolute zero";
    if (!non_negative(w->resistance)) return "protection resistance must be finite and >= 0";
  } else if (const auto* g = std::get_if<EdgeBc::Gas>(&bc.value)) {
    if (!fiber::valid_temperature(g->t_gas_c)) return "gas temperature must be finite and above absolute zero";
    if (!non_negative(g->alpha_conv)) return "convection coefficient must be finite and >= 0";
    if (!(non_negative(g->emissivity) && g->emissivity <= 1.0)) return "resultant emissivity must be in [0, 1]";
    if (!non_negative(g->resistance)) return "protection resistance must be finite and >= 0";
  }
  // An adiabatic edge has no parameters to check and lands here as valid.
  return std::nullopt;
}

// The protection resistance of an exchanging edge; nullopt for an adiabatic one.
std::optional<double> edge_resistance(const EdgeBc& bc) {
  if (const auto* w = std::get_if<EdgeBc::Wall>(&bc.value)) return w->resistance;
  if (const auto* g = std::get_if<EdgeBc::Gas>(&bc.value)) return g->resistance;
  return std::nullopt;
}

// Two half-distance resistances in series between the germs of a shared facet.
double facet_conductance(const fiber::InternalFacet& f, std::span<const double> k) {
  // The poorer conductor dominates: with length 1, distance 1 and conductivities 1 and 3, the
  // resistances are 0.5 and 0.167, giving 1.5 rather than the 2 of a plain average.
  return f.length / ((f.distance / 2.0) / k[f.i] + (f.distance / 2.0) / k[f.j]);
}

}  // namespace

// Finds the surface temperature at which convection plus radiation from the gas equals conduction
// through r into the cell. The balance is solved in kelvin as k*x + h*x^4 = j, and r must be above
// zero because it is divided by.
double surface_temperature(double alpha, double emissivity, double r, double t_gas_c, double t_cell_c) {
  const double h = emissivity * kStefanBoltzmann;
  const double k = alpha + 1.0 / r;
  const double tg = t_gas_c + kKelvinOffset;
  const double j = alpha * tg + h * (tg * tg * tg * tg) + (t_cell_c + kKelvinOffset) / r;
  // Without radiation this is already the exact answer: alpha 25, r 0.04, gas at 100 and cell at 0
  // give 50. With radiation it lies above the root, and Newton's method descends from there on a
  // convex, rising function.
  double x = j / k;
  if (h != 0.0) {
    for (int update = 0; update < 200; ++update) {
      const double x3 = x * x * x;
      const double delta = (k * x + h * (x3 * x) - j) / (4.0 * h * x3 + k);
      x -= delta;
      // The tolerance is relative and close to double rounding; the 1e-300 floor keeps it above
      // zero if x vanishes, and the cap of 200 ends a correction that keeps flickering in the last
      // bits.
      if (std::abs(delta) <= 1e-15 * std::max(std::abs(x), 1e-300)) break;
    }
  }
  return x - kKelvinOffset;
}

std::expected<ThermalSolver, ThermalError> ThermalSolver::make(const fiber::FiberMesh& mesh,
                                                              const fiber::FireMaterial& material,
                                                              std::vector<EdgeBc> edge_bcs) {
  // Boundary facets later index edge_bcs_ by polygon edge without a bounds check, so the counts
  // must agree here.
  if (edge_bcs.size() != mesh.polygon.size()) {
    return std::unexpected(ThermalError{ThermalError::EdgeCount{mesh.polygon.size(), edge_bcs.size()}});
  }
  if (auto ok = fiber::check_fire_material(material); !ok) {
    return std::unexpected(ThermalError{ThermalError::BadMaterial{std::move(ok.error())}});
  }
  for (std::size_t e = 0; e < edge_bcs.size(); ++e) {
    if (auto reason = invalid_reason(edge_bcs[e])) {
      return std::unexpected(ThermalError{ThermalError::InvalidEdge{e, std::move(*reason)}});
    }
  }
  return ThermalSolver(mesh, material, std::move(edge_bcs));
}

std::optional<ThermalError> ThermalSolver::check_field(std::span<const double> temps) const {
  if (temps.size() != mesh_->germs.size()) {
    return ThermalError{ThermalError::FieldLength{temps.size(), mesh_->germs.size()}};
  }
  for (std::size_t i = 0; i < temps.size(); ++i) {
    if (!fiber::valid_temperature(temps[i])) return ThermalError{ThermalError::BadTemperature{i}};
  }
  return std::nullopt;
}

void ThermalSolver::conductivities(std::span<const double> temps, std::vector<double>& k) const {
  k.resize(temps.size());
  for (std::size_t i = 0; i < temps.size(); ++i) k[i] = fiber::concrete_conductivity(material_->conductivity_limit, temps[i]);
}

void ThermalSolver::capacities(std::span<const double> temps, std::vector<double>& c) const {
  c.resize(temps.size());
  for (std::size_t i = 0; i < temps.size(); ++i) {
    // Density times specific heat times cell area: the heat that warms the cell by one degree, per
    // unit length of the member.
    c[i] = fiber::concrete_density(*material_, temps[i]) *
           fiber::concrete_specific_heat(material_->moisture_pct, temps[i]) * mesh_->areas[i];
  }
}

// cfl_safety × the smallest ρ·c_p·A/ΣG over the cells with conductance; `conductance` is scratch.
double ThermalSolver::cfl_time_step(std::span<const double> k, std::span<const double> capacity,
                                    std::vector<double>& conductance) const {
  // Clears the sums left by the previous sub-step, since the caller reuses this buffer.
  conductance.assign(k.size(), 0.0);
  for (const fiber::InternalFacet& f : mesh_->facets) {
    const double g = facet_conductance(f, k);
    conductance[f.i] += g;
    conductance[f.j] += g;
  }
  for (const fiber::BoundaryFacet& f : mesh_->boundary_facets) {
    // The full distance from germ to edge counts here, not half. A gas edge omits its surface
    // film, which could only lower the exchange, so the bound errs towards shorter steps.
    if (const auto r = edge_resistance(edge_bcs_[f.edge])) conductance[f.cell] += f.length / (f.distance / k[f.cell] + *r);
  }
  // Stays infinite when no cell exchanges heat; step then covers all the remaining time at once.
  double tau = kInf;
  for (std::size_t i = 0; i < k.size(); ++i) {
    if (conductance[i] > 0.0) {
      // A capacity of 100 and a conductance of 4 allow 25 seconds before the safety factor. Beyond
      // that limit a cell could overshoot the temperatures around it.
      const double t = capacity[i] / conductance[i];
      if (t < tau) tau = t;
    }
  }
  return cfl_safety_ * tau;
}

std::expected<double, ThermalError> ThermalSolver::stable_time_step(std::span<const double> temps) const {
  if (auto e = check_field(temps)) return std::unexpected(*e);
  std::vector<double> k, capacity, scratch;
  conductivities(temps, k);
  capacities(temps, capacity);
  return cfl_time_step(k, capacity, scratch);
}

std::expected<ThermalStepReport, ThermalError> ThermalSolver::step(std::span<double> temps, double dt) const {
  // Written as a negation so that NaN is refused too.
  if (!(std::isfinite(dt) && dt > 0.0)) return std::unexpected(ThermalError{ThermalError::TimeStep{}});
  if (!(cfl_safety_ > 0.0 && cfl_safety_ <= 1.0)) {
    throw std::logic_error(text::format("cfl_safety must be in (0, 1], got {}", cfl_safety_));
  }
  if (auto e = check_field(temps)) return std::unexpected(*e);
  std::vector<double> k, capacity, conductance, q(temps.size());
  double remaining = dt;
  ThermalStepReport report{0, kInf};
  while (remaining > 0.0) {
    poll_interrupt();
    // Sub-steps already taken stay in temps when the cap is hit, so the field is then partly
    // advanced.
    if (report.substeps >= max_substeps_) return std::unexpected(ThermalError{ThermalError::SubstepCap{max_substeps_}});
    conductivities(temps, k);
    capacities(temps, capacity);
    const double h_crit = cfl_time_step(k, capacity, conductance);
    // Every flux of a sub-step is taken at the temperatures of its start (explicit Euler).
    std::fill(q.begin(), q.end(), 0.0);
    for (const fiber::InternalFacet& f : mesh_->facets) {
      const double flow = (temps[f.j] - temps[f.i]) * facet_conductance(f, k);
      // One cell gains exactly what the other loses, so internal facets conserve heat.
      q[f.i] += flow;
      q[f.j] -= flow;
    }
    for (const fiber::BoundaryFacet& f : mesh_->boundary_facets) {
      const EdgeBc& bc = edge_bcs_[f.edge];
      const double t_i = temps[f.cell];
      if (const auto* w = std::get_if<EdgeBc::Wall>(&bc.value)) {
        const double r = f.distance / k[f.cell] + w->resistance;
        q[f.cell] += f.length * (w->t_surface_c - t_i) / r;
      } else if (const auto* g = std::get_if<EdgeBc::Gas>(&bc.value)) {
        const double r = f.distance / k[f.cell] + g->resistance;
        // The same r serves the balance and the flux below, so the heat entering the cell matches
        // what the surface receives.
        const double t_s = surface_temperature(g->alpha_conv, g->emissivity, r, g->t_gas_c, t_i);
        q[f.cell] += f.length * (t_s - t_i) / r;
      }
    }
    // The last sub-step is cut to fit: dt 10 with a limit of 4 runs 4, 4, 2, and the subtraction
    // then leaves exactly zero.
    const double h = std::min(remaining, h_crit);
    for (std::size_t i = 0; i < temps.size(); ++i) {
      if (q[i] != 0.0) temps[i] += q[i] * h / capacity[i];
    }
    report.shortest = std::min(report.shortest, h);
    remaining -= h;
    ++report.substeps;
  }
  return report;
}

}  // namespace ksn::fire
