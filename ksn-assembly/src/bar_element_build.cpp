// Construction of one bar's element record from its resolved model records.
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/bedded_bar.hpp"
#include "ksn/assembly/released_dofs.hpp"
#include "ksn/elements/bar_stiffness.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/model/section_props.hpp"

namespace ksn::assembly {
namespace {

/// The moduli of the bar's Winkler bed by stretch; zones replace a uniform soil.
std::optional<std::vector<model::SoilZone>> bed_zones(const model::Bar& bar, double l) {
  if (!bar.soil_zones.empty()) return bar.soil_zones;
  if (bar.soil) return std::vector<model::SoilZone>{model::SoilZone{*bar.soil, l}};
  return std::nullopt;
}

}  // namespace

void set_mid_section(BarElement& el) {
  const model::Props mid = model::props_at(el.section_kind, 0.5);
  el.sx = mid.sx;
  el.ix = mid.ix;
  el.iy = mid.iy;
  el.iz = mid.iz;
  el.ipol_or_zero = mid.ipol.value_or(0.0);
  el.sy_mid = mid.sy;
  el.sz_mid = mid.sz;
}

void build_bar_element(BarElement& el, const BarTopology& topology, const model::Bar& bar,
                       const model::Section& section, const model::Material& material,
                       const SupportFrames& frames) {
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

  set_mid_section(el);

  const std::vector<std::size_t> released = released_dofs(bar.releases);
  if (released.empty()) {
    el.k_local = elements::section_local_stiffness(section.kind, el.e, el.g, l);
  } else {
    elements::ReleaseCondensation condensed =
        elements::condense_releases(elements::section_local_stiffness(section.kind, el.e, el.g, l), released);
    el.k_local = condensed.matrix;
    el.release_data = std::move(condensed.released);
  }
  // The bar on its bed when it has one, else the bar alone.
  std::optional<elements::Mat12> with_bed;
  if (auto zones = bed_zones(bar, l)) {
    BarBed bed{{}, std::move(*zones), std::nullopt, {}};
    const std::size_t pieces = bed_piece_count(section.kind, el.e, el.g, bed.zones, l);
    if (pieces > 0) {
      bed.chain = bed_chain(section.kind, el.e, el.g, bed.zones, l, pieces);
      // The releases are condensed out of the bar with its bed, so that a released end turns
      // free of the bed's grip too; the bar alone keeps its own condensation in `k_local`.
      elements::ReleaseCondensation total = elements::condense_releases(bed.chain->k_total, released);
      for (std::size_t i = 0; i < el.k_local.data.size(); ++i) bed.k_local.data[i] = total.matrix.data[i] - el.k_local.data[i];
      with_bed = total.matrix;
      bed.released_alone = std::move(el.release_data);
      el.release_data = std::move(total.released);
    }
    el.bed = std::move(bed);
  }

  el.k_global = elements::local_to_global(with_bed ? *with_bed : el.k_local, el.frame.rotation());
  if (bar.ecc_or || bar.ecc_ex) {
    el.ecc_link = elements::eccentric_link_matrix(bar.ecc_or, bar.ecc_ex);
    el.k_global = mat12_congruence(el.k_global, *el.ecc_link);
  }
  if (frames.at(el.node_or) || frames.at(el.node_ex)) {
    el.k_global = rotate_to_support_frames(el.k_global, frames, el.node_or, el.node_ex);
  }
  el.coupling = bar_coupling(with_bed ? *with_bed : el.k_local, el.frame.rotation(),
                             el.ecc_link ? &*el.ecc_link : nullptr, frames, el.node_or, el.node_ex);
}

}  // namespace ksn::assembly
