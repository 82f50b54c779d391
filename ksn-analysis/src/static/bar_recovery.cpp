// End displacements and end forces of one bar from the displacements of its nodes.
#include "ksn/analysis/bed_share.hpp"
#include "ksn/analysis/recovery.hpp"

#include "bar_products.hpp"

namespace ksn::analysis {

BarEndForces bar_end_forces(const assembly::BarElement& el, const elements::Vec12& g_nodes) {
  // The eccentricity link acts on the global node displacements, so it must come before the
  // rotation to local axes.
  const elements::Vec12 d = turned<false>(el.frame.rotation(), el.ecc_link ? product<false>(*el.ecc_link, g_nodes) : g_nodes);
  elements::Vec12 f = product<false>(el.k_local, d);
  // The bed's forces join the bar's before the nodal image is taken, so both results include them.
  if (el.bed) {
    const elements::Vec12 bed = bed_end_forces(*el.bed, d);
    for (std::size_t r = 0; r < 12; ++r) f[r] += bed[r];
  }
  return BarEndForces{d, f, bar_nodal_image(el, f)};
}

// Transposes of the steps in bar_end_forces, in reverse order: rotation back to global axes first,
// then the link.
elements::Vec12 bar_nodal_image(const assembly::BarElement& el, const elements::Vec12& f) {
  const elements::Vec12 f_g = turned<true>(el.frame.rotation(), f);
  return el.ecc_link ? product<true>(*el.ecc_link, f_g) : f_g;
}

BarForces bar_forces_record(const assembly::BarElement& el, std::int64_t bar_id, const BarEndForces& f,
                            const elements::Vec12& end_loads, const BedLoadShare& bed_load_share) {
  // Loads on the span are taken off the stiffness forces: 5.0 from stiffness and 2.0 of end load
  // record 3.0. Without a shear area the record holds a rigidity of 0.0, which span_terms_disp
  // treats as no shear flexibility.
  elements::Vec12 f_local;
  for (std::size_t k = 0; k < 12; ++k) f_local[k] = f.f_stiff[k] - end_loads[k];
  // Each field written once, straight into the caller's record.
  return BarForces{.f_local = f_local,
                   .d_local = f.d_local,
                   .bar = bar_id,
                   .length = el.frame.length,
                   .eiy = el.e * el.iy,
                   .eiz = el.e * el.iz,
                   .ea = el.e * el.sx,
                   .gasy = el.sy_mid ? el.g * *el.sy_mid : 0.0,
                   .gasz = el.sz_mid ? el.g * *el.sz_mid : 0.0,
                   .span_terms = el.bed ? bed_span_terms(*el.bed, f.d_local, el.frame.length, bed_load_share)
                                        : std::vector<SpanTerm>{}};
}

}  // namespace ksn::analysis
