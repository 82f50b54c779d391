// The fire loop's failures that mean the heated member cannot carry its load at these
// temperatures: the hot sections or the frame built on them have no stiffness left, though the
// model is sound cold. They are the member's failure and are told as such, naming the bar, where
// it is read and what its fibres keep, with the failure that showed it.
#include "fire_stiffness_loss.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ksn/analysis/static_solve.hpp"

namespace ksn::fire::detail {

namespace {

std::vector<fiber::CompositeFiber> fibres_at(const PreparedFireBar& p, std::span<const double> moduli) {
  std::vector<fiber::CompositeFiber> out;
  out.reserve(p.fiber_count());
  for (std::size_t j = 0; j < p.concrete_count(); ++j) {
    out.push_back({p.fiber_y[j], p.fiber_z[j], p.fiber_area[j], moduli[j], p.fiber_eps_th[j]});
  }
  for (std::size_t r = 0; r < p.rebar_y.size(); ++r) {
    out.push_back({p.rebar_y[r], p.rebar_z[r], p.rebar_area[r], moduli[p.concrete_count() + r], p.rebar_eps_th[r]});
  }
  return out;
}

// Whether the bar's fibres, every one stiff alike, give a bending stiffness: when they do not,
// a singular hot rigidity comes from the section the user drew, not from the fire.
bool geometry_bends(const PreparedFireBar& p) {
  const std::vector<double> unit(p.fiber_count(), 1.0);
  const auto section = fiber::integrate_composite_section(fibres_at(p, unit));
  return section && !singular_bending(*section);
}

// The smallest of the bar's hot axial and bending rigidities over the cold ones.
double stiffness_share(const PreparedFireBar& p, std::span<const double> moduli) {
  const auto hot = fiber::integrate_composite_section(fibres_at(p, moduli));
  if (!hot) return 0.0;
  const double ec = p.cold_material.e;
  const model::Props& cold = p.cold_props;
  double share = 1.0;
  // A rigidity the cold section does not give (an out-of-plane one left 0) is not compared.
  for (const auto& [h, c] : {std::pair{hot->es, cold.sx}, {hot->ei_zz, cold.iz}, {hot->ei_yy, cold.iy}}) {
    if (ec * c > 0.0) share = std::min(share, std::max(h, 0.0) / (ec * c));
  }
  return share;
}

// The bar the failure names, or the one that keeps the least of its cold stiffness when the
// frame as a whole lost its positive definiteness; none when the failure is not a loss.
std::optional<std::size_t> losing_bar(std::span<const PreparedFireBar> bars, std::span<const std::vector<double>> moduli,
                                      const FireError& error) {
  const auto index_of = [&](std::int64_t bar) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < bars.size(); ++k) {
      if (bars[k].bar == bar) return k;
    }
    return std::nullopt;
  };
  if (const auto* e = std::get_if<FireError::SectionIntegration>(&error.value)) {
    if (!std::holds_alternative<fiber::CompositeSectionError::NonPositiveRigidity>(e->error.value)) return std::nullopt;
    return index_of(e->bar);
  }
  if (const auto* e = std::get_if<FireError::SingularHotRigidity>(&error.value)) {
    const auto k = index_of(e->bar);
    if (!k || !geometry_bends(bars[*k])) return std::nullopt;
    return k;
  }
  // Of the kernel's failures only the solver's verdict on the stiffness (no positive pivot, no
  // finite or accurate solution) tells of a loss; a backend failure does not.
  const auto* kernel = std::get_if<FireError::Kernel>(&error.value);
  const auto* solve = kernel ? std::get_if<analysis::AnalysisError::Solve>(&kernel->error.value) : nullptr;
  if (solve == nullptr || bars.empty() || std::holds_alternative<solver::SolverError::Backend>(solve->error.value)) {
    return std::nullopt;
  }
  std::size_t weakest = 0;
  double least = stiffness_share(bars[0], moduli[0]);
  for (std::size_t k = 1; k < bars.size(); ++k) {
    const double share = stiffness_share(bars[k], moduli[k]);
    if (share < least) {
      least = share;
      weakest = k;
    }
  }
  return weakest;
}

}  // namespace

bool singular_bending(const fiber::CompositeSection& c) {
  const double det = c.ei_zz * c.ei_yy - c.ei_yz * c.ei_yz;
  return c.ei_zz <= 0.0 || c.ei_yy <= 0.0 || !std::isfinite(det) || det <= 1e-14 * c.ei_zz * c.ei_yy;
}

std::optional<FireError::LostStiffness> stiffness_loss(const model::Model& model,
                                                       std::span<const PreparedFireBar> bars,
                                                       std::span<const std::vector<double>> moduli,
                                                       const FireError& error, double xi) {
  const auto k = losing_bar(bars, moduli, error);
  if (!k || !analysis::solve_static(model)) return std::nullopt;
  const PreparedFireBar& p = bars[*k];
  const std::span<const double> m = moduli[*k];
  const std::size_t nc = p.concrete_count();
  const auto stiff = [](double e) { return e > 0.0; };
  FireError::LostStiffness out;
  out.bar = p.bar;
  out.xi = xi;
  out.concrete = nc;
  out.concrete_stiff = static_cast<std::size_t>(std::count_if(m.begin(), m.begin() + nc, stiff));
  out.steel = m.size() - nc;
  out.steel_stiff = static_cast<std::size_t>(std::count_if(m.begin() + nc, m.end(), stiff));
  out.share = stiffness_share(p, m);
  out.cause = error.message();
  double area = 0.0, first_y = 0.0, first_z = 0.0;
  const auto add = [&](double y, double z, double a) {
    area += a;
    first_y += a * y;
    first_z += a * z;
  };
  // The mesh is the section as drawn; bars placed in it off its centre do not move the axis the
  // user meant, so they count only where there is no mesh.
  for (std::size_t j = 0; j < nc; ++j) add(p.fiber_y[j], p.fiber_z[j], p.fiber_area[j]);
  if (nc == 0) {
    for (std::size_t r = 0; r < p.rebar_y.size(); ++r) add(p.rebar_y[r], p.rebar_z[r], p.rebar_area[r]);
  }
  if (area > 0.0) {
    const std::array<double, 2> centroid{first_y / area, first_z / area};
    if (std::hypot(centroid[0], centroid[1]) > 1e-6 * std::sqrt(area)) out.off_axis = centroid;
  }
  return out;
}

}  // namespace ksn::fire::detail
