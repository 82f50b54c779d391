// Construction of one bar's element record from its resolved model records.
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/released_dofs.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::assembly {
namespace {

/// The bar's Winkler bed; zones replace a uniform soil.
std::optional<BarBed> bar_bed(const model::Bar& bar, double l) {
  if (!bar.soil_zones.empty()) {
    return BarBed{elements::winkler_zone_stiffness(bar.soil_zones, l), bar.soil_zones};
  }
  if (bar.soil) {
    const model::SoilProps& s = *bar.soil;
    return BarBed{elements::winkler_uniform_stiffness(s.kfx, s.kfy, s.kfz, s.kmx, l),
                  {model::SoilZone{s, l}}};
  }
  return std::nullopt;
}

}  // namespace

BarElement build_bar_element(const BarTopology& topology, const model::Bar& bar,
                             const model::Section& section, const model::Material& material,
                             const SupportFrames& frames) {
  BarElement el;
  el.bar = topology.bar;
  el.node_or = topology.node_or;
  el.node_ex = topology.node_ex;
  el.frame = topology.frame;
  el.section_kind = section.kind;
  el.e = material.e;
  el.g = material.e / (2.0 * (1.0 + material.nu));
  el.rho_or_zero = material.rho.value_or(0.0);
  el.alpha_temp_or_zero = material.alpha_temp.value_or(0.0);
  const double l = el.frame.length;

  const model::Props mid = model::props_at(section.kind, 0.5);
  el.sx = mid.sx;
  el.ix = mid.ix;
  el.iy = mid.iy;
  el.iz = mid.iz;
  el.ipol_or_zero = mid.ipol.value_or(0.0);
  el.sy_mid = mid.sy;
  el.sz_mid = mid.sz;

  const elements::Mat12 k = elements::section_local_stiffness(section.kind, el.e, el.g, l);
  const std::vector<std::size_t> released = released_dofs(bar.releases);
  if (released.empty()) {
    el.k_local = k;
  } else {
    elements::ReleaseCondensation condensed = elements::condense_releases(k, released);
    el.k_local = condensed.matrix;
    el.release_data = std::move(condensed.released);
  }

  const elements::Mat3 r = el.frame.rotation();
  elements::Mat12 kg = elements::local_to_global(el.k_local, r);
  if (bar.ecc_or || bar.ecc_ex) {
    el.ecc_link = elements::eccentric_link_matrix(bar.ecc_or, bar.ecc_ex);
    kg = mat12_congruence(kg, *el.ecc_link);
  }
  el.bed = bar_bed(bar, l);
  if (el.bed) {
    const elements::Mat12 ks = elements::local_to_global(el.bed->k_local, r);
    for (std::size_t i = 0; i < ks.data.size(); ++i) kg.data[i] += ks.data[i];
  }
  el.k_global = rotate_to_support_frames(kg, frames, el.node_or, el.node_ex);
  return el;
}

}  // namespace ksn::assembly
