// Geometric-stiffness product, the geometric load of a new axial force on an earlier
// deflection, and the axial-force update of the stage increment.
#include <algorithm>
#include <stdexcept>

#include "ksn/analysis/gnl_bar_operations.hpp"
#include "ksn/analysis/recovery.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/elements/release_condensation.hpp"

namespace ksn::analysis {
namespace {

/// The bar's 12 end values of a full-layout vector: origin node's six, then extremity's.
elements::Vec12 gather_ends(const assembly::BarElement& el, std::span<const double> v) {
  // Each node owns six consecutive entries, so node 2 reads v[12] to v[17]. The bounds check comes
  // before the reads because a span does not check its own index.
  const std::size_t a = 6 * el.node_or;
  const std::size_t b = 6 * el.node_ex;
  if (a + 6 > v.size() || b + 6 > v.size()) throw std::logic_error("bar node outside the full layout");
  elements::Vec12 out;
  for (std::size_t k = 0; k < 6; ++k) {
    out[k] = v[a + k];
    out[6 + k] = v[b + k];
  }
  return out;
}

}  // namespace

// Adds the product to y bar by bar, without assembling a matrix. axial_forces is looked up by
// el.bar, not by position in sys.elements, and y keeps what it already holds.
void add_geometric_stiffness_product(const PreparedSystem& sys, std::span<const double> axial_forces,
                                     std::span<const double> p, std::span<double> y) {
  for (const assembly::BarElement& el : sys.elements) {
    if (el.bar >= axial_forces.size()) throw std::logic_error("no axial force for a bar");
    const double n = axial_forces[el.bar];
    if (n == 0.0) continue;
    elements::Mat12 g;
    elements::add_plane_geometric_stiffness(g, elements::kPlaneY, -n, el.frame.length, elements::kPlaneYSign);
    elements::add_plane_geometric_stiffness(g, elements::kPlaneZ, -n, el.frame.length, elements::kPlaneZSign);
    // The order matters: releases are condensed while the matrix is still in bar axes, and only
    // then is it turned to global axes, carried through the end-offset link and turned into the
    // support frames.
    g = elements::condense_releases_secondary(el.release_data, g);
    g = elements::local_to_global(g, el.frame.rotation());
    if (el.ecc_link) g = assembly::mat12_congruence(g, *el.ecc_link);
    g = assembly::rotate_to_support_frames(g, sys.frames, el.node_or, el.node_ex);
    // p is gathered unrotated and meets a matrix already in the support frames, so its components
    // must be given in those frames.
    const elements::Vec12 pe = gather_ends(el, p);
    const auto eq = sys.dof_map.element_equations(el.node_or, el.node_ex);
    for (std::size_t i = 0; i < 12; ++i) {
      // Only rows without an equation are dropped. The sum below still runs over all twelve
      // columns, so nonzero entries of p at restrained freedoms load the free rows.
      if (!eq[i]) continue;
      if (*eq[i] >= y.size()) throw std::logic_error("equation outside the free-DOF vector");
      double sum = 0.0;
      for (std::size_t j = 0; j < 12; ++j) {
        if (pe[j] != 0.0) sum += g(i, j) * pe[j];
      }
      y[*eq[i]] += sum;
    }
  }
}

// d_prev and the result are both in the bar's local axes, with releases condensed out. The
// right-hand side and the recovered end forces share this function, which keeps the two
// consistent.
elements::Vec12 geometric_history_forces(const assembly::BarElement& el, double dn, const elements::Vec12& d_prev) {
  const elements::Mat12 g =
      elements::condense_releases_secondary(el.release_data, elements::element_geometric_stiffness(dn, el.frame.length));
  return elements::mat12_mul_vec(g, d_prev);
}

// Here dn and d_prev follow the order of sys.elements, unlike the el.bar lookup of the product
// above.
void subtract_geometric_history(const PreparedSystem& sys, std::span<const double> dn,
                                std::span<const elements::Vec12> d_prev, std::span<double> y) {
  if (dn.size() < sys.elements.size() || d_prev.size() < sys.elements.size()) {
    throw std::logic_error("geometric history: fewer values than elements");
  }
  for (std::size_t k = 0; k < sys.elements.size(); ++k) {
    if (dn[k] == 0.0) continue;
    const assembly::BarElement& el = sys.elements[k];
    const elements::Vec12 image = bar_nodal_image(el, geometric_history_forces(el, dn[k], d_prev[k]));
    const elements::Mat12 t = assembly::support_frame_transform(sys.frames, el.node_or, el.node_ex);
    const auto eq = sys.dof_map.element_equations(el.node_or, el.node_ex);
    for (std::size_t i = 0; i < 12; ++i) {
      if (!eq[i]) continue;
      if (*eq[i] >= y.size()) throw std::logic_error("equation outside the free-DOF vector");
      // Forces go into a node's support frame by the transpose of its frame's turn.
      double sum = 0.0;
      for (std::size_t j = 0; j < 12; ++j) sum += t(j, i) * image[j];
      y[*eq[i]] -= sum;
    }
  }
}

// Tension is positive: with c_k = 2, f[0] = -8 and f[6] = 12 the result is 2 + 10 = 12. The halved
// difference averages the two ends when they differ.
double element_axial_increment(const assembly::BarElement& el, double c_k, std::span<const double> d) {
  const elements::Vec12 f = bar_end_forces(el, gather_ends(el, d)).f_stiff;
  return c_k - 0.5 * (f[0] - f[6]);
}

// d must be the displacement made since n_prev, or its share would count twice. n_prev goes by
// element position but c by el.bar, and the result stops at the shorter of the elements and
// n_prev.
std::vector<double> update_bar_axial_forces(const PreparedSystem& sys, std::span<const double> c,
                                            std::span<const double> n_prev,
                                            std::span<const double> d) {
  const std::size_t count = std::min(sys.elements.size(), n_prev.size());
  std::vector<double> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const assembly::BarElement& el = sys.elements[i];
    if (el.bar >= c.size()) throw std::logic_error("no fixed-end term for a bar");
    out.push_back(n_prev[i] + element_axial_increment(el, c[el.bar], d));
  }
  return out;
}

}  // namespace ksn::analysis
