// Assembly of the load vectors of one load case: nodal forces and the node-side images of
// the bar loads in the full layout, the right-hand side over the free equations in the
// support frames, and its correction for imposed support displacements.
#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "bar_load_kernels.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/text/format.hpp"

namespace ksn::assembly {
namespace {

using elements::Vec12;
using model::Vec3;

AssemblyError bad_reference(std::string text) {
  return AssemblyError{AssemblyError::BadReference{std::move(text)}};
}

/// Mutable state of one load case while its loads are applied.
class CaseBuilder {
 public:
  CaseBuilder(const model::ModelIndex& index, std::span<const BarElement> elements,
              const DofMap& dofs)
      : index_(index), elements_(elements), dofs_(dofs) {
    out_.full.assign(6 * dofs.n_nodes, 0.0);
    out_.bar_loads.assign(elements.size(), Vec12{});
    u_imp_.assign(6 * dofs.n_nodes, 0.0);
  }

  std::expected<void, AssemblyError> apply(const model::Load& load) {
    return std::visit([&](const auto& l) { return apply_kind(l); }, load);
  }

  CaseLoads finish(const SupportFrames& frames) &&;

 private:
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

  /// Looks the bar up and scatters the vector `make(element)` through its end offsets.
  template <class Make>
  std::expected<void, AssemblyError> bar_load(model::Id bar, std::string_view word, Make make) {
    const auto el = element(bar, word);
    if (!el) return std::unexpected(el.error());
    scatter_bar_load(out_.full, out_.bar_loads, **el, make(**el), true);
    return {};
  }

  std::expected<void, AssemblyError> apply_kind(const model::Nodal& l) {
    const auto p = node(l.node);
    if (!p) return std::unexpected(p.error());
    const std::array<double, 6> f = {l.fx, l.fy, l.fz, l.mx, l.my, l.mz};
    for (std::size_t k = 0; k < 6; ++k) out_.full[6 * *p + k] += f[k];
    return {};
  }

  std::expected<void, AssemblyError> apply_kind(const model::BarUniform& l) {
    return bar_load(l.bar, "load", [&](const BarElement& el) {
      return detail::uniform_load(load_to_bar_frame({l.wx, l.wy, l.wz}, l.frame, el.frame),
                                  el.frame.length);
    });
  }

  std::expected<void, AssemblyError> apply_kind(const model::BarLinear& l) {
    return bar_load(l.bar, "load", [&](const BarElement& el) {
      const Vec3 w1 = load_to_bar_frame({l.wx1, l.wy1, l.wz1}, l.frame, el.frame);
      const Vec3 w2 = load_to_bar_frame({l.wx2, l.wy2, l.wz2}, l.frame, el.frame);
      return detail::linear_load(w1, w2, l.x1, l.x2, el.frame.length);
    });
  }

  std::expected<void, AssemblyError> apply_kind(const model::BarParabolic& l) {
    return bar_load(l.bar, "load", [&](const BarElement& el) {
      return parabolic_bar_load(load_to_bar_frame({l.wx0, l.wy0, l.wz0}, l.frame, el.frame),
                                load_to_bar_frame({l.wxm, l.wym, l.wzm}, l.frame, el.frame),
                                load_to_bar_frame({l.wx1, l.wy1, l.wz1}, l.frame, el.frame),
                                el.frame.length);
    });
  }

  std::expected<void, AssemblyError> apply_kind(const model::ImposedStrain& l) {
    return bar_load(l.bar, "defor", [&](const BarElement& el) {
      return detail::imposed_strain(el, {l.eps_x, l.kappa_x, l.kappa_y, l.kappa_z});
    });
  }

  std::expected<void, AssemblyError> apply_kind(const model::ImposedStrainLinear& l) {
    return bar_load(l.bar, "defor-lin", [&](const BarElement& el) {
      return detail::imposed_strain_linear(el, l.x1, l.x2, l.e1, l.e2);
    });
  }

  std::expected<void, AssemblyError> apply_kind(const model::ImposedStrainParabolic& l) {
    return bar_load(l.bar, "defor-para", [&](const BarElement& el) {
      return detail::imposed_strain_parabolic(el, l.e0, l.emid, l.e1);
    });
  }

  std::expected<void, AssemblyError> apply_kind(const model::Dislocation& l) {
    return bar_load(l.bar, "dislocation",
                    [&](const BarElement& el) { return detail::dislocation(el, l.at, l.jump); });
  }

  std::expected<void, AssemblyError> apply_kind(const model::ShearDislocation& l) {
    return bar_load(l.bar, "shear-dislocation", [&](const BarElement& el) {
      return detail::shear_dislocation(el, l.at, l.vy, l.vz);
    });
  }

  std::expected<void, AssemblyError> apply_kind(const model::Thermal& l) {
    return bar_load(l.bar, "thermal",
                    [&](const BarElement& el) { return detail::thermal(el, l.dt, l.gy, l.gz); });
  }

  std::expected<void, AssemblyError> apply_kind(const model::BarConcentrated& l) {
    return bar_load(l.bar, "load", [&](const BarElement& el) {
      return detail::concentrated_load(load_to_bar_frame({l.fx, l.fy, l.fz}, l.frame, el.frame),
                                       l.at, el.frame.length);
    });
  }

  std::expected<void, AssemblyError> apply_kind(const model::SelfWeight& l) {
    for (const BarElement& el : elements_) {
      if (el.rho_or_zero == 0.0) continue;
      // Weight acts on the bar axis: it reaches the nodes without the offsets' moments.
      scatter_bar_load(out_.full, out_.bar_loads, el, detail::self_weight(el, {l.gx, l.gy, l.gz}),
                       false);
    }
    return {};
  }

  std::expected<void, AssemblyError> apply_kind(const model::SupportDisp& l) {
    const auto p = node(l.node);
    if (!p) return std::unexpected(p.error());
    const std::array<std::optional<double>, 6> values = {l.dx, l.dy, l.dz, l.rx, l.ry, l.rz};
    for (std::size_t k = 0; k < 6; ++k) {
      if (!values[k]) continue;
      const std::size_t j = 6 * *p + k;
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
  for (std::size_t p = 0; p < dofs_.n_nodes && p < frames.size(); ++p) {
    if (!frames[p]) continue;
    const elements::Mat6& s = *frames[p];
    std::array<double, 6> v;
    for (std::size_t r = 0; r < 6; ++r) {
      double sum = 0.0;
      for (std::size_t c = 0; c < 6; ++c) sum += s(c, r) * out_.full[6 * p + c];
      v[r] = sum;
    }
    for (std::size_t r = 0; r < 6; ++r) framed[6 * p + r] = v[r];
  }
  out_.free.assign(dofs_.n_free, 0.0);
  for (std::size_t j = 0; j < framed.size(); ++j) {
    if (dofs_.eq[j]) out_.free[*dofs_.eq[j]] = framed[j];
  }
  if (!out_.imposed.empty()) {
    // Move the bar forces of the imposed displacements to the right-hand side; spring
    // couplings are the caller's part.
    for (const BarElement& el : elements_) {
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
          if (u != 0.0) sum += el.k_global(i, k) * u;
        }
        out_.free[*dofs_.eq[d[i]]] -= sum;
      }
    }
  }
  return std::move(out_);
}

}  // namespace

std::expected<CaseLoads, AssemblyError> assemble_load_vector(std::span<const model::Load> loads,
                                                             const model::ModelIndex& index,
                                                             std::span<const BarElement> elements,
                                                             const DofMap& dofs,
                                                             const SupportFrames& frames) {
  CaseBuilder builder(index, elements, dofs);
  for (const model::Load& load : loads) {
    if (auto done = builder.apply(load); !done) return std::unexpected(done.error());
  }
  return std::move(builder).finish(frames);
}

void scatter_bar_load(std::vector<double>& full, std::vector<Vec12>& bar_loads,
                      const BarElement& el, const Vec12& f, bool through_link) {
  const Vec12 local =
      el.release_data.empty() ? f : elements::condense_release_vector(el.release_data, f);
  Vec12& stored = bar_loads[el.bar];
  for (std::size_t i = 0; i < 12; ++i) stored[i] += local[i];
  const Vec3& x = el.frame.x;
  const Vec3& y = el.frame.y;
  const Vec3& z = el.frame.z;
  Vec12 g;
  for (std::size_t b = 0; b < 12; b += 3) {
    const double f0 = local[b], f1 = local[b + 1], f2 = local[b + 2];
    g[b] = x.x * f0 + y.x * f1 + z.x * f2;
    g[b + 1] = x.y * f0 + y.y * f1 + z.y * f2;
    g[b + 2] = x.z * f0 + y.z * f1 + z.z * f2;
  }
  if (through_link && el.ecc_link) {
    const elements::Mat12& e = *el.ecc_link;
    Vec12 h;
    for (std::size_t i = 0; i < 12; ++i) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 12; ++k) sum += e(k, i) * g[k];
      h[i] = sum;
    }
    g = h;
  }
  for (std::size_t k = 0; k < 6; ++k) {
    full[6 * el.node_or + k] += g[k];
    full[6 * el.node_ex + k] += g[6 + k];
  }
}

}  // namespace ksn::assembly
