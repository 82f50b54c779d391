// End displacements and end forces of one bar from the displacements of its nodes.
#include "ksn/analysis/bed_share.hpp"
#include "ksn/analysis/recovery.hpp"

namespace ksn::analysis {

BarEndForces bar_end_forces(const assembly::BarElement& el, const elements::Vec12& g_nodes) {
  elements::Vec12 g = g_nodes;
  if (el.ecc_link) {
    const elements::Mat12& e = *el.ecc_link;
    for (std::size_t r = 0; r < 12; ++r) {
      double sum = 0.0;
      for (std::size_t c = 0; c < 12; ++c) sum += e(r, c) * g_nodes[c];
      g[r] = sum;
    }
  }
  const elements::Mat3 rot = el.frame.rotation();
  BarEndForces out;
  for (std::size_t b = 0; b < 4; ++b) {
    for (std::size_t i = 0; i < 3; ++i) {
      double sum = 0.0;
      for (std::size_t j = 0; j < 3; ++j) sum += rot(i, j) * g[3 * b + j];
      out.d_local[3 * b + i] = sum;
    }
  }
  for (std::size_t r = 0; r < 12; ++r) {
    double sum = 0.0;
    for (std::size_t c = 0; c < 12; ++c) sum += el.k_local(r, c) * out.d_local[c];
    out.f_stiff[r] = sum;
  }
  if (el.bed) {
    const elements::Vec12 bed = bed_end_forces(*el.bed, out.d_local);
    for (std::size_t r = 0; r < 12; ++r) out.f_stiff[r] += bed[r];
  }
  out.f_node = bar_nodal_image(el, out.f_stiff);
  return out;
}

elements::Vec12 bar_nodal_image(const assembly::BarElement& el, const elements::Vec12& f) {
  const elements::Mat3 rot = el.frame.rotation();
  elements::Vec12 f_g{};
  for (std::size_t b = 0; b < 4; ++b) {
    for (std::size_t j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (std::size_t i = 0; i < 3; ++i) sum += rot(i, j) * f[3 * b + i];
      f_g[3 * b + j] = sum;
    }
  }
  if (!el.ecc_link) return f_g;
  const elements::Mat12& e = *el.ecc_link;
  elements::Vec12 out{};
  for (std::size_t c = 0; c < 12; ++c) {
    double sum = 0.0;
    for (std::size_t r = 0; r < 12; ++r) sum += e(r, c) * f_g[r];
    out[c] = sum;
  }
  return out;
}

BarForces bar_forces_record(const assembly::BarElement& el, std::int64_t bar_id, const BarEndForces& f,
                            const elements::Vec12& end_loads, const BedLoadShare& bed_load_share) {
  BarForces bf;
  for (std::size_t k = 0; k < 12; ++k) bf.f_local[k] = f.f_stiff[k] - end_loads[k];
  bf.d_local = f.d_local;
  bf.bar = bar_id;
  bf.length = el.frame.length;
  bf.eiy = el.e * el.iy;
  bf.eiz = el.e * el.iz;
  bf.ea = el.e * el.sx;
  bf.gasy = el.sy_mid ? el.g * *el.sy_mid : 0.0;
  bf.gasz = el.sz_mid ? el.g * *el.sz_mid : 0.0;
  if (el.bed) bf.span_terms = bed_span_terms(*el.bed, f.d_local, el.frame.length, bed_load_share);
  return bf;
}

}  // namespace ksn::analysis
