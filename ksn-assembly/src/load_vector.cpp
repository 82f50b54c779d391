// Assembly of the load vectors of one load case: nodal forces and the node-side images of
// the bar loads in the full layout, the right-hand side over the free equations in the
// support frames, and its correction for imposed support displacements.
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "bar_load_kernels.hpp"
#include "ksn/assembly/bedded_bar.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/text/format.hpp"

namespace ksn::assembly {
namespace {

using elements::Vec12;
using model::Vec3;

void add_to(Vec12& sum, const Vec12& v) {
  for (std::size_t i = 0; i < 12; ++i) sum[i] += v[i];
}

AssemblyError bad_reference(std::string text) {
  return AssemblyError{AssemblyError::BadReference{std::move(text)}};
}

/// Mutable state of one load case while its loads are applied.
class CaseBuilder {
 public:
  // Sizes every accumulator to zero before the first load: six slots per node, so component k of
  // the node at position p sits at 6p + k, and one local 12-vector per element. The later writes
  // go by index without growing these vectors, so a bar position must stay below the element
  // count.
  CaseBuilder(const model::ModelIndex& index, std::span<const BarElement> elements,
              const DofMap& dofs)
      : index_(index), elements_(elements), dofs_(dofs) {
    out_.full.assign(6 * dofs.n_nodes, 0.0);
    out_.bar_loads.assign(elements.size(), Vec12{});
    u_imp_.assign(6 * dofs.n_nodes, 0.0);
  }

  // Routes one load by kind and adds its effect to the running sums. Loads therefore superpose,
  // and a failing reference ends the call before that load has written anything.
  std::expected<void, AssemblyError> apply(const model::Load& load) {
    if (const auto* l = std::get_if<model::Nodal>(&load)) return apply_nodal(*l);
    if (const auto* l = std::get_if<model::SupportDisp>(&load)) return apply_support_disp(*l);
    if (std::holds_alternative<model::SelfWeight>(load)) {
      // Self-weight names no single bar, so one load is spread over the whole element list; a bar
      // for which local_bar_load yields nothing is skipped.
      for (const BarElement& el : elements_) {
        if (const auto f = local_bar_load(el, load)) scatter_bar_load(out_.full, out_.bar_loads, el, *f);
      }
      return {};
    }
    // The nodal, support and self-weight kinds have returned above. The id is dereferenced
    // unchecked, so a new load kind without a bar member must be handled before this line.
    const auto el = element(*loaded_bar(load), reference_word(load));
    if (!el) return std::unexpected(el.error());
    scatter_bar_load(out_.full, out_.bar_loads, **el, *local_bar_load(**el, load));
    // The scatter has already sent the full moment to the nodes. Only the bar's own record is
    // reduced here, so the nodal balance keeps the moment.
    if (const auto anchor = end_section_moments(**el, load)) {
      // The bar's end forces read the section just inside its end, anchor moment included.
      Vec12& stored = out_.bar_loads[(*el)->bar];
      for (std::size_t i = 0; i < 12; ++i) stored[i] -= (*anchor)[i];
    }
    return {};
  }

  // Callable only on an rvalue, because it moves the accumulated result out and leaves the builder
  // spent.
  CaseLoads finish(const SupportFrames& frames) &&;

 private:
  /// The word that names a bar load's kind in its missing-bar text.
  static std::string_view reference_word(const model::Load& load) {
    // The words are string literals, so the returned view stays valid after the call. A thermal
    // load on an unknown bar 7 is reported as "thermal bar 7".
    return std::visit(
        [](const auto& l) -> std::string_view {
          using L = std::decay_t<decltype(l)>;
          if constexpr (std::is_same_v<L, model::ImposedStrain>) return "defor";
          else if constexpr (std::is_same_v<L, model::ImposedStrainLinear>) return "defor-lin";
          else if constexpr (std::is_same_v<L, model::ImposedStrainParabolic>) return "defor-para";
          else if constexpr (std::is_same_v<L, model::Dislocation>) return "dislocation";
          else if constexpr (std::is_same_v<L, model::ShearDislocation>) return "shear-dislocation";
          else if constexpr (std::is_same_v<L, model::Thermal>) return "thermal";
          else return "load";
        },
        load);
  }

  // The position found in the index is used directly as the element's position, so the element
  // list has to follow the model's bar order. The bound check covers a list shorter than the
  // index, and the pointer returned refers into the caller's span.
  std::expected<const BarElement*, AssemblyError> element(model::Id bar,
                                                          std::string_view word) const {
    const std::optional<std::size_t> p = index_.bar(bar);
    if (!p || *p >= elements_.size()) {
      return std::unexpected(bad_reference(text::format("{} bar {}", word, bar)));
    }
    return &elements_[*p];
  }

  std::expected<std::size_t, AssemblyError> node(model::Id id) const {
    const std::optional<std::size_t> p = index_.node(id);
    if (!p || *p >= dofs_.n_nodes) {
      return std::unexpected(bad_reference(text::format("load node {}", id)));
    }
    return *p;
  }

  std::expected<void, AssemblyError> apply_nodal(const model::Nodal& l) {
    const auto p = node(l.node);
    if (!p) return std::unexpected(p.error());
    const std::array<double, 6> f = {l.fx, l.fy, l.fz, l.mx, l.my, l.mz};
    // Added, not assigned, so several loads on one node sum up. For the node at position 2, my (k
    // = 4) lands in slot 16.
    for (std::size_t k = 0; k < 6; ++k) out_.full[6 * *p + k] += f[k];
    return {};
  }

  std::expected<void, AssemblyError> apply_support_disp(const model::SupportDisp& l) {
    const auto p = node(l.node);
    if (!p) return std::unexpected(p.error());
    const std::array<std::optional<double>, 6> values = {l.dx, l.dy, l.dz, l.rx, l.ry, l.rz};
    for (std::size_t k = 0; k < 6; ++k) {
      // An unset component is left alone, whereas an explicit 0.0 goes on: it must also sit on a
      // blocked DOF and is listed as imposed.
      if (!values[k]) continue;
      const std::size_t j = 6 * *p + k;
      // An equation number means the DOF is free and will be solved for, so its displacement
      // cannot be prescribed as well.
      if (dofs_.eq[j]) {
        return std::unexpected(AssemblyError{AssemblyError::Unsupported{text::format(
            "imposed displacement on a free DOF (node {} comp {}); block it with a support", l.node,
            k)}});
      }
      u_imp_[j] = *values[k];
      out_.imposed.emplace_back(j, *values[k]);
    }
    return {};
  }

  // The index and the DOF map are held by reference and the elements as a span, so all three must
  // outlive the builder.
  const model::ModelIndex& index_;
  std::span<const BarElement> elements_;
  const DofMap& dofs_;
  CaseLoads out_;
  /// Imposed displacement of every full-layout index (support frames), 0 elsewhere.
  std::vector<double> u_imp_;
};

CaseLoads CaseBuilder::finish(const SupportFrames& frames) && {
  // Right-hand side in the support frames: F_frame = S^T F_global node by node.
  std::vector<double> framed = out_.full;
  // The frame list may be shorter than the node list; nodes beyond it, or without a frame, keep
  // their global components.
  for (std::size_t p = 0; p < dofs_.n_nodes && p < frames.size(); ++p) {
    if (!frames[p]) continue;
    const elements::Mat6& s = *frames[p];
    std::array<double, 6> v;
    for (std::size_t r = 0; r < 6; ++r) {
      double sum = 0.0;
      // Indexing s(c, r) applies the transpose. The sum reads the untouched global vector, which
      // is also returned as it stands, while the turned values go to the copy.
      for (std::size_t c = 0; c < 6; ++c) sum += s(c, r) * out_.full[6 * p + c];
      v[r] = sum;
    }
    for (std::size_t r = 0; r < 6; ++r) framed[6 * p + r] = v[r];
  }
  out_.free.assign(dofs_.n_free, 0.0);
  for (std::size_t j = 0; j < framed.size(); ++j) {
    // Each free DOF has its own equation number, so plain assignment suffices, and blocked entries
    // drop out. With equations {none, 0, 1}, values {7, 8, 9} become {8, 9}.
    if (dofs_.eq[j]) out_.free[*dofs_.eq[j]] = framed[j];
  }
  if (!out_.imposed.empty()) {
    // Move the bar forces of the imposed displacements to the right-hand side; spring
    // couplings are the caller's part.
    for (const BarElement& el : elements_) {
      // Maps the element's 12 rows to full-layout indices, origin node first, then the end node,
      // in the same order scatter_bar_load uses.
      std::array<std::size_t, 12> d;
      for (std::size_t i = 0; i < 6; ++i) {
        d[i] = 6 * el.node_or + i;
        d[i + 6] = 6 * el.node_ex + i;
      }
      for (std::size_t i = 0; i < 12; ++i) {
        if (!dofs_.eq[d[i]]) continue;
        double sum = 0.0;
        for (std::size_t k = 0; k < 12; ++k) {
          const double u = u_imp_[d[k]];
          // Known displacements sit only on blocked DOFs, so their product with the stiffness is a
          // known force. A coupling of 100 and an imposed 0.01 take 1 off the free row. The
          // displacements are in support frames, so k_global must be too.
          if (u != 0.0) sum += el.k_global(i, k) * u;
        }
        out_.free[*dofs_.eq[d[i]]] -= sum;
      }
    }
  }
  // The explicit move is needed because a member, unlike a local variable, would otherwise be
  // copied on return.
  return std::move(out_);
}

}  // namespace

std::expected<CaseLoads, AssemblyError> assemble_load_vector(std::span<const model::Load> loads,
                                                             const model::ModelIndex& index,
                                                             std::span<const BarElement> elements,
                                                             const DofMap& dofs,
                                                             const SupportFrames& frames) {
  // All loads must be applied before finish, which derives the free right-hand side from the
  // complete sums. The first failing load abandons the case, so no partial result is returned.
  CaseBuilder builder(index, elements, dofs);
  for (const model::Load& load : loads) {
    if (auto done = builder.apply(load); !done) return std::unexpected(done.error());
  }
  return std::move(builder).finish(frames);
}

std::optional<model::Id> loaded_bar(const model::Load& load) {
  return std::visit(
      [](const auto& l) -> std::optional<model::Id> {
        // The choice is made at compile time by the presence of a bar member, so a new load kind
        // that has one is picked up without a change here.
        if constexpr (requires { l.bar; }) {
          return l.bar;
        } else {
          return std::nullopt;
        }
      },
      load);
}

// Yields the load's 12 end components in the bar's local axes, before end releases are condensed;
// scatter_bar_load does that afterwards. An empty result means the load gives this bar nothing to
// scatter.
std::optional<Vec12> local_bar_load(const BarElement& el, const model::Load& load) {
  // A bar with a bed chain takes all its loads through the bedded routine, and only the end part
  // of that result is passed on. The closed formulas below are not used for it.
  if (el.bed && el.bed->chain) {
    std::optional<BeddedLoad> bedded = bedded_bar_load(el, load);
    if (!bedded) return std::nullopt;
    return bedded->ends;
  }
  const double l = el.frame.length;
  const ShearRatios phi = shear_ratios(el);
  const auto local = [&](const Vec3& v, model::LoadFrame frame) { return load_to_bar_frame(v, frame, el.frame); };
  return std::visit(
      [&](const auto& ld) -> std::optional<Vec12> {
        using L = std::decay_t<decltype(ld)>;
        if constexpr (std::is_same_v<L, model::BarUniform>) {
          return detail::uniform_load(local({ld.wx, ld.wy, ld.wz}, ld.frame), l);
        } else if constexpr (std::is_same_v<L, model::BarLinear>) {
          Vec12 f = detail::linear_load(local({ld.wx1, ld.wy1, ld.wz1}, ld.frame),
                                        local({ld.wx2, ld.wy2, ld.wz2}, ld.frame), ld.x1, ld.x2, l, phi);
          // The moment part is a separate vector superposed on the force part, and only a moment
          // about the load frame's z axis exists for this kind.
          if (model::carries_moment(ld)) {
            add_to(f, detail::linear_moment(local({0.0, 0.0, ld.mz1}, ld.frame), local({0.0, 0.0, ld.mz2}, ld.frame),
                                            ld.x1, ld.x2, l, phi));
          }
          return f;
        } else if constexpr (std::is_same_v<L, model::BarParabolic>) {
          return parabolic_bar_load(local({ld.wx0, ld.wy0, ld.wz0}, ld.frame),
                                    local({ld.wxm, ld.wym, ld.wzm}, ld.frame),
                                    local({ld.wx1, ld.wy1, ld.wz1}, ld.frame), l, phi);
        } else if constexpr (std::is_same_v<L, model::BarConcentrated>) {
          Vec12 f = detail::concentrated_load(local({ld.fx, ld.fy, ld.fz}, ld.frame), ld.at, l, phi);
          if (model::carries_moment(ld)) {
            add_to(f, detail::concentrated_moment(local({ld.mx, ld.my, ld.mz}, ld.frame), ld.at, l, phi));
          }
          return f;
        } else if constexpr (std::is_same_v<L, model::ImposedStrain>) {
          return detail::imposed_strain(el, {ld.eps_x, ld.kappa_x, ld.kappa_y, ld.kappa_z});
        } else if constexpr (std::is_same_v<L, model::ImposedStrainLinear>) {
          return detail::imposed_strain_linear(el, ld.x1, ld.x2, ld.e1, ld.e2);
        } else if constexpr (std::is_same_v<L, model::ImposedStrainParabolic>) {
          return detail::imposed_strain_parabolic(el, ld.e0, ld.emid, ld.e1);
        } else if constexpr (std::is_same_v<L, model::Dislocation>) {
          return detail::dislocation(el, ld.at, ld.jump);
        } else if constexpr (std::is_same_v<L, model::ShearDislocation>) {
          return detail::shear_dislocation(el, ld.at, ld.vy, ld.vz);
        } else if constexpr (std::is_same_v<L, model::Thermal>) {
          return detail::thermal(el, ld.dt, ld.gy, ld.gz);
        } else if constexpr (std::is_same_v<L, model::SelfWeight>) {
          // Zero here ends the case early, so callers skip the bar instead of scattering a vector
          // of zeros.
          if (el.rho_or_zero == 0.0) return std::nullopt;
          return detail::self_weight(el, {ld.gx, ld.gy, ld.gz});
        } else {
          return std::nullopt;
        }
      },
      load);
}

std::optional<Vec12> end_section_moments(const BarElement& el, const model::Load& load) {
  const auto* c = std::get_if<model::BarConcentrated>(&load);
  // The position is a fraction of the bar length. A moment at 0.5 acts inside the bar and gives
  // nothing here; at 0 or 1 it sits on an end section and is returned, without the force part of
  // the load.
  if (!c || !model::carries_moment(*c) || (c->at > 0.0 && c->at < 1.0)) return std::nullopt;
  return detail::concentrated_moment(load_to_bar_frame({c->mx, c->my, c->mz}, c->frame, el.frame), c->at,
                                     el.frame.length, ShearRatios{});
}

void scatter_bar_load(std::vector<double>& full, std::vector<Vec12>& bar_loads,
                      const BarElement& el, const Vec12& f) {
  // Releases are condensed first, while the vector is still in local axes. The stored bar record
  // and the nodal forces then both start from the same condensed values.
  const Vec12 local =
      el.release_data.empty() ? f : elements::condense_release_vector(el.release_data, f);
  Vec12& stored = bar_loads[el.bar];
  for (std::size_t i = 0; i < 12; ++i) stored[i] += local[i];
  const Vec3& x = el.frame.x;
  const Vec3& y = el.frame.y;
  const Vec3& z = el.frame.z;
  Vec12 g;
  // Turns four triples, the forces and moments of each end, with the bar axes as columns. For a
  // bar along global Z, x = (0, 0, 1), so an axial -5 becomes -5 in the third global component.
  for (std::size_t b = 0; b < 12; b += 3) {
    const double f0 = local[b], f1 = local[b + 1], f2 = local[b + 2];
    g[b] = x.x * f0 + y.x * f1 + z.x * f2;
    g[b + 1] = x.y * f0 + y.y * f1 + z.y * f2;
    g[b + 2] = x.z * f0 + y.z * f1 + z.z * f2;
  }
  if (el.ecc_link) {
    const elements::Mat12& e = *el.ecc_link;
    // The transposed link carries the forces from the bar ends to the nodes. Every output needs
    // all of g, so the product is built in a second vector before g is replaced.
    Vec12 h;
    for (std::size_t i = 0; i < 12; ++i) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 12; ++k) sum += e(k, i) * g[k];
      h[i] = sum;
    }
    g = h;
  }
  // Bars meeting at a node share its slots, so their contributions accumulate.
  for (std::size_t k = 0; k < 6; ++k) {
    full[6 * el.node_or + k] += g[k];
    full[6 * el.node_ex + k] += g[6 + k];
  }
}

}  // namespace ksn::assembly
