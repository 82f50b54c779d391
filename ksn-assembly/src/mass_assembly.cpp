// Consistent element masses and their scatter into the dense global mass.
#include <array>

#include "ksn/assembly/mass.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/release_condensation.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/dense_copy.hpp"

namespace ksn::assembly {
namespace {

/// Adds c L/6 [2 1; 1 2] on the local DOFs a and b (linear interpolation).
void add_linear_pair(elements::Mat12& m, std::size_t a, std::size_t b, double c, double l) {
  if (c == 0.0) return;
  const double off = c * l / 6.0;
  const double diag = c * l / 3.0;
  m(a, a) += diag;
  m(b, b) += diag;
  m(a, b) += off;
  m(b, a) += off;
}

}  // namespace

elements::Mat12 element_mass(const BarElement& el, const SupportFrames& frames) {
  const double l = el.frame.length;
  const double rho = el.rho_or_zero;
  const double m = rho * el.sx;
  elements::Mat12 me;
  add_linear_pair(me, 0, 6, m, l);
  const double j = el.ipol_or_zero > 0.0 ? el.ipol_or_zero : el.iy + el.iz;
  add_linear_pair(me, 3, 9, rho * j, l);
  if (m != 0.0) {
    elements::add_plane_hermite_matrix(me, elements::kPlaneY, m, l, elements::kPlaneYSign);
    elements::add_plane_hermite_matrix(me, elements::kPlaneZ, m, l, elements::kPlaneZSign);
  }
  elements::Mat12 rotary;
  add_linear_pair(rotary, 5, 11, rho * el.iz, l);
  add_linear_pair(rotary, 4, 10, rho * el.iy, l);
  for (std::size_t i = 0; i < me.data.size(); ++i) me.data[i] += rotary.data[i];
  // A released rotation follows the bar's other DOFs as the bar's own stiffness condensation has
  // it (Tᵀ M T), so the bar's end turns with its own deflection and leaves the node its inertia;
  // a bed's grip stays out of these shapes, so a rigid motion carries the bar's whole mass.
  me = elements::condense_releases_secondary(el.bed && el.bed->chain ? el.bed->released_alone : el.release_data, me);
  elements::Mat12 global = elements::local_to_global(me, el.frame.rotation());
  // The mass sits on the bar between its offset ends: the nodes carry it through the same
  // rigid link as the stiffness.
  if (el.ecc_link) global = mat12_congruence(global, *el.ecc_link);
  return rotate_to_support_frames(global, frames, el.node_or, el.node_ex);
}

Eigen::MatrixXd assemble_mass(std::span<const BarElement> elements, const DofMap& dofs,
                              const SupportFrames& frames) {
  const auto n = static_cast<Eigen::Index>(dofs.n_free);
  // Zeroed on the calling thread, which alone hears an interrupt while the pages are touched.
  Eigen::MatrixXd mass = solver::dense_zeros(n, n);
  const auto element_masses = pool::par_map(elements.size(), kElementMassRun,
                                            [&](std::size_t e) { return element_mass(elements[e], frames); });
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const BarElement& el = elements[e];
    const auto eq = dofs.element_equations(el.node_or, el.node_ex);
    for (std::size_t i = 0; i < 12; ++i) {
      if (!eq[i]) continue;
      for (std::size_t j = 0; j < 12; ++j) {
        if (!eq[j]) continue;
        mass(static_cast<Eigen::Index>(*eq[i]), static_cast<Eigen::Index>(*eq[j])) +=
            element_masses[e](i, j);
      }
    }
  }
  return mass;
}

}  // namespace ksn::assembly
