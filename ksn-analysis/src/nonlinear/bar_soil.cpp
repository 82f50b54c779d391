// Pseudo-plastic bar soil: the mean bed pressure of each capped bar is clamped by a uniform
// correction load, re-solved on the same factor until the corrections settle.
#include "ksn/analysis/bar_soil.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/elements/element_matrices.hpp"
#include "ksn/text/format.hpp"
#include "support_nonlinearity.hpp"

namespace ksn::analysis {

namespace {

constexpr const char* kDriver = "the distributed pseudo-plastic soil driver";
constexpr const char* kWhat = "distributed plastic soil";
constexpr std::size_t kPassLimit = 2000;

// What a pass needs of one cap on the prepared system.
struct CapKinematics {
  model::Id bar = 0;
  std::size_t element = 0;
  double length = 0.0;
  elements::Mat12 matrix;
  double lo = 0.0;
  double hi = 0.0;
  std::size_t component = 0;
  SoilCapAxis axis = SoilCapAxis::Fz;
};

const model::Bar* find_bar(const model::Model& model, model::Id id) {
  for (const model::Bar& b : model.bars) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

double axis_modulus(const model::SoilProps& soil, SoilCapAxis axis) {
  switch (axis) {
    case SoilCapAxis::Fx:
      return soil.kfx;
    case SoilCapAxis::Fy:
      return soil.kfy;
    case SoilCapAxis::Fz:
      return soil.kfz;
    case SoilCapAxis::Mx:
      break;
  }
  return soil.kmx;
}

std::optional<AnalysisError> check_caps(const model::Model& model,
                                        std::span<const BarSoilCap> caps) {
  using nonlinear::unsupported;
  using text::format;
  for (std::size_t i = 0; i < caps.size(); ++i) {
    const BarSoilCap& c = caps[i];
    if (!(std::isfinite(c.p_lim) && c.p_lim > 0.0)) {
      return unsupported(
          format("bar soil cap {} (bar {}): p_lim = {} must be finite and > 0", i, c.bar, c.p_lim));
    }
    if (!c.pos && !c.neg) {
      return unsupported(format(
          "bar soil cap {} (bar {}): at least one of POS/NEG must admit the reaction", i, c.bar));
    }
    if (c.axis == SoilCapAxis::Mx) {
      return unsupported(
          format("bar soil cap {} (bar {}): torsional (Mx) distributed-soil caps are not in the v1 "
                 "surface (no distributed twisting-moment load class)",
                 i, c.bar));
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (caps[j].bar == c.bar && caps[j].axis == c.axis) {
        return unsupported(
            format("bar soil cap {}: duplicate cap on bar {} axis {} (no silent "
                   "overwrite)",
                   i, c.bar, soil_cap_axis_name(c.axis)));
      }
    }
    const model::Bar* bar = find_bar(model, c.bar);
    if (bar == nullptr) {
      return unsupported(format("bar soil cap {}: bar {} does not exist", i, c.bar));
    }
    if (!bar->soil_zones.empty()) {
      return unsupported(
          format("bar soil cap {} (bar {}): per-zone soil is not supported with a plastic cap (the "
                 "legacy solver allows one soil layer per plastic bar; discretize into bars)",
                 i, c.bar));
    }
    const double modulus = bar->soil ? axis_modulus(*bar->soil, c.axis) : 0.0;
    if (!(std::isfinite(modulus) && modulus > 0.0)) {
      return unsupported(
          format("bar soil cap {} (bar {}): no elastic Winkler bed on axis {} (modulus {}) to cap",
                 i, c.bar, soil_cap_axis_name(c.axis), modulus));
    }
  }
  return std::nullopt;
}

std::vector<CapKinematics> capped_soil_bar_records(const model::Model& model,
                                                   const PreparedSystem& sys,
                                                   std::span<const BarSoilCap> caps) {
  std::vector<CapKinematics> out;
  out.reserve(caps.size());
  for (const BarSoilCap& c : caps) {
    std::size_t bar_pos = model.bars.size();
    for (std::size_t b = 0; b < model.bars.size(); ++b) {
      if (model.bars[b].id == c.bar) {
        bar_pos = b;
        break;
      }
    }
    if (bar_pos == model.bars.size()) throw std::logic_error("cap bar validated");
    std::size_t element = sys.elements.size();
    for (std::size_t e = 0; e < sys.elements.size(); ++e) {
      if (sys.elements[e].bar == bar_pos) {
        element = e;
        break;
      }
    }
    if (element == sys.elements.size()) throw std::logic_error("cap bar in kinematics");
    const std::optional<model::SoilProps>& soil = model.bars[bar_pos].soil;
    if (!soil) throw std::logic_error("cap bar carries a bed");
    if (!c.pos && !c.neg) {
      throw std::logic_error("internal error: entered unreachable code: POS/NEG validated");
    }
    if (c.axis == SoilCapAxis::Mx) throw std::logic_error("axis validated");
    CapKinematics k;
    k.bar = c.bar;
    k.element = element;
    k.length = sys.elements[element].frame.length;
    k.matrix =
        elements::winkler_uniform_stiffness(soil->kfx, soil->kfy, soil->kfz, soil->kmx, k.length);
    k.lo = c.neg ? -c.p_lim : 0.0;
    k.hi = c.pos ? c.p_lim : 0.0;
    k.component = static_cast<std::size_t>(c.axis);
    k.axis = c.axis;
    out.push_back(std::move(k));
  }
  return out;
}

// Mean pressure of the bed on the bar along the cap's axis, positive along the local axis.
double mean_pressure(const PreparedSystem& sys, const CapKinematics& k,
                     const std::vector<double>& u_full) {
  const assembly::BarElement& el = sys.elements[k.element];
  const elements::Mat3 r = el.frame.rotation();
  elements::Vec12 u{};
  const std::size_t nodes[2] = {el.node_or, el.node_ex};
  for (std::size_t end = 0; end < 2; ++end) {
    for (std::size_t block = 0; block < 2; ++block) {
      const std::size_t base = 6 * nodes[end] + 3 * block;
      for (std::size_t row = 0; row < 3; ++row) {
        double sum = 0.0;
        for (std::size_t col = 0; col < 3; ++col) sum += r(row, col) * u_full[base + col];
        u[6 * end + 3 * block + row] = sum;
      }
    }
  }
  const std::size_t a = k.component;
  double fa = 0.0;
  double fb = 0.0;
  for (std::size_t col = 0; col < 12; ++col) {
    fa += k.matrix(a, col) * u[col];
    fb += k.matrix(a + 6, col) * u[col];
  }
  return -(fa + fb) / k.length;
}

model::BarUniform correction_load(const CapKinematics& k, double c) {
  model::BarUniform load{model::LoadFrame::Local, k.bar};
  double* const comps[3] = {&load.wx, &load.wy, &load.wz};
  *comps[k.component] = c;
  return load;
}

struct ConvergedCase {
  model::LoadCase loads;
  SingleCaseSolution solution;
};

std::expected<ConvergedCase, AnalysisError> fixed_point(const PreparedSystem& sys,
                                                        const model::LoadCase& load_case,
                                                        std::span<const CapKinematics> caps,
                                                        std::size_t limit) {
  std::vector<double> c(caps.size(), 0.0);
  double scale = 1.0;
  for (std::size_t pass = 0;; ++pass) {
    if (pass >= limit) return std::unexpected(AnalysisError::NotConverged{kWhat, limit});
    model::LoadCase augmented{load_case.id, load_case.name, load_case.loads};
    for (std::size_t j = 0; j < caps.size(); ++j) {
      if (!(c[j] == 0.0)) augmented.loads.emplace_back(correction_load(caps[j], c[j]));
    }
    auto solved = solve_single_case(sys, augmented);
    if (!solved) return std::unexpected(std::move(solved.error()));

    double change = 0.0;
    for (std::size_t j = 0; j < caps.size(); ++j) {
      const double p = mean_pressure(sys, caps[j], solved->u_full);
      if (pass == 0) scale = nonlinear::max_ignoring_nan(scale, std::fabs(p));
      const double next = nonlinear::clamp_between(p, caps[j].lo, caps[j].hi) - p;
      change = nonlinear::max_ignoring_nan(change, std::fabs(next - c[j]));
      c[j] = next;
    }
    if (change <= 1e-10 * scale) return ConvergedCase{std::move(augmented), std::move(*solved)};
  }
}

}  // namespace

std::string_view soil_cap_axis_name(SoilCapAxis axis) {
  switch (axis) {
    case SoilCapAxis::Fx:
      return "Fx";
    case SoilCapAxis::Fy:
      return "Fy";
    case SoilCapAxis::Fz:
      return "Fz";
    case SoilCapAxis::Mx:
      return "Mx";
  }
  return "Fz";
}

std::expected<Results, AnalysisError> solve_static_plastic_soil_bars(
    const model::Model& model, std::span<const BarSoilCap> caps, std::optional<std::size_t> cap) {
  if (!model.cables.empty()) return std::unexpected(nonlinear::cables_rejected(kDriver));
  if (caps.empty()) return solve_static(model);
  if (auto bad = check_caps(model, caps)) return std::unexpected(std::move(*bad));
  if (model.load_cases.empty()) return solve_static(model);
  const std::size_t limit = cap.value_or(kPassLimit);
  if (limit == 0) return std::unexpected(AnalysisError::NotConverged{kWhat, 0});

  auto index = model.validate();
  if (!index) return std::unexpected(AnalysisError(std::move(index.error())));
  auto sys = prepare_linear_system(model, std::move(*index));
  if (!sys) return std::unexpected(std::move(sys.error()));
  const std::vector<CapKinematics> kinematics = capped_soil_bar_records(model, *sys, caps);

  return nonlinear::converge_all_cases(
      *sys, model, [&](const model::LoadCase& lc) { return fixed_point(*sys, lc, kinematics, limit); });
}

}  // namespace ksn::analysis
