// Small models for the assembly tests: a single bar, its preparation into DOF map,
// frames and elements, and a generated 3-D building frame with every element feature.
#pragma once

#include <cmath>
#include <stdexcept>
#include <vector>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"

namespace ksn::assembly::testmodels {

inline constexpr double kE = 30e9;
inline constexpr double kNu = 0.25;
inline constexpr double kArea = 0.12;
inline constexpr double kIy = 2.5e-3;
inline constexpr double kIz = 1.6e-3;
inline constexpr double kIx = 3.1e-3;

inline model::Props props(double scale = 1.0) {
  model::Props p;
  p.sx = kArea * scale;
  p.ix = kIx * scale;
  p.iy = kIy * scale;
  p.iz = kIz * scale;
  return p;
}

/// One bar (id 1) from node 1 at the origin to node 2 at `end`, constant section 1,
/// material 1 (with density and expansion coefficient); no supports.
inline model::Model single_bar(model::Vec3 end = {6.0, 0.0, 0.0}) {
  model::Model m;
  m.nodes = {{1, {0.0, 0.0, 0.0}}, {2, end}};
  m.sections = {{1, std::nullopt, model::Constant{props()}}};
  m.materials = {{1, std::nullopt, kE, kNu, 2500.0, 9.81, 1.2e-5}};
  model::Bar bar;
  bar.id = 1;
  bar.n1 = 1;
  bar.n2 = 2;
  bar.section = 1;
  bar.material = 1;
  m.bars = {bar};
  return m;
}

inline model::Support rigid(model::Id node,
                            std::array<bool, 6> blocked = {true, true, true, true, true, true}) {
  model::Support s;
  s.node = node;
  s.blocked = blocked;
  s.kind = model::Rigid{};
  return s;
}

/// A model with its DOF map, support frames and elements.
struct Prepared {
  model::Model model;
  model::ModelIndex index;
  DofMap dofs;
  SupportFrames frames;
  std::vector<BarElement> elements;
};

inline Prepared prepare(model::Model m) {
  auto index = model::ModelIndex::build(m);
  if (!index) throw std::runtime_error(index.error().message());
  auto dofs = DofMap::build(m, *index);
  if (!dofs) throw std::runtime_error(dofs.error().message());
  SupportFrames frames = support_frames(m, *index);
  auto elements = element_stiffnesses(m, *index, frames);
  if (!elements) throw std::runtime_error(elements.error().message());
  return {std::move(m), std::move(*index), std::move(*dofs), std::move(frames),
          std::move(*elements)};
}

/// A building frame of (nx + 1) (ny + 1) columns and nz storeys with beams both ways at
/// every floor. It mixes every feature the assembly handles: rolled, released, eccentric
/// and founded bars, varying sections, rotated support frames, diagonal and full springs.
inline model::Model generated_frame(int nx, int ny, int nz) {
  model::Model m;
  m.sections = {{1, std::nullopt, model::Constant{props()}},
                {2, std::nullopt, model::VarLin{props(1.0), props(1.6), U'z'}},
                {3, std::nullopt, model::VarPara{props(1.4), props(1.0), props(1.4)}}};
  m.materials = {{1, std::nullopt, kE, kNu, 2500.0, 9.81, 1.0e-5},
                 {2, std::nullopt, 210e9, 0.3, 7850.0, 9.81, 1.2e-5}};
  const auto node_id = [&](int i, int j, int k) {
    return static_cast<model::Id>(1 + i + (nx + 1) * (j + (ny + 1) * k));
  };
  for (int k = 0; k <= nz; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        // Slightly irregular positions, so no two bars share a length exactly.
        const double jitter = 0.01 * ((i * 7 + j * 3 + k * 5) % 11);
        m.nodes.push_back({node_id(i, j, k), {5.0 * i + jitter, 4.0 * j, 3.2 * k + jitter}});
      }
    }
  }
  model::Id next_bar = 1;
  const auto add_bar = [&](model::Id a, model::Id b) {
    model::Bar bar;
    bar.id = next_bar++;
    bar.n1 = a;
    bar.n2 = b;
    const auto v = bar.id % 13;
    bar.section = v == 3 ? 2 : (v == 7 ? 3 : 1);
    bar.material = bar.id % 5 == 0 ? 2 : 1;
    bar.beta = bar.id % 4 == 1 ? 0.3 : 0.0;
    if (v == 5) bar.releases.rz_ex = true;
    if (v == 9) bar.releases = {true, false, true, true};
    if (v == 11) bar.ecc_or = model::Vec3{0.0, 0.1, -0.25};
    if (v == 12) bar.ecc_ex = model::Vec3{0.05, 0.0, 0.3};
    m.bars.push_back(bar);
  };
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) add_bar(node_id(i, j, k), node_id(i, j, k + 1));
    }
  }
  for (int k = 1; k <= nz; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i < nx; ++i) add_bar(node_id(i, j, k), node_id(i + 1, j, k));
    }
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i <= nx; ++i) add_bar(node_id(i, j, k), node_id(i, j + 1, k));
    }
  }
  // Ground beams on soil along the first row of column feet.
  for (int i = 0; i < nx; ++i) {
    add_bar(node_id(i, 0, 0), node_id(i + 1, 0, 0));
    model::Bar& b = m.bars.back();
    if (i % 2 == 0) {
      b.soil = model::SoilProps{1e6, 2e6, 5e7, 1e5};
    } else {
      b.soil_zones = {{{1e6, 2e6, 4e7, 1e5}, 2.0}, {{2e6, 3e6, 6e7, 2e5}, 10.0}};
    }
  }
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const auto s = (i + 3 * j) % 4;
      model::Support sup = rigid(node_id(i, j, 0));
      if (s == 1) sup.rot_alpha = 0.4 + 0.1 * i;
      if (s == 2) {
        sup.blocked = {false, false, true, true, false, true};
        sup.kind = model::ElasticDiag{{5e7, 6e7, std::nullopt, std::nullopt, 2e8, 0.0}};
        sup.rot_alpha = -0.7;
      }
      if (s == 3) {
        sup.blocked = {false, false, true, false, false, false};
        model::ElasticFull full;
        for (std::size_t c = 0, at = 0; c < 6; ++c) {
          for (std::size_t r = c; r < 6; ++r, ++at) {
            full.k[at] =
                r == c ? 1e8 * (1.0 + static_cast<double>(c)) : 1e6 * static_cast<double>(r + c);
          }
        }
        sup.kind = full;
      }
      m.supports.push_back(sup);
    }
  }
  return m;
}

}  // namespace ksn::assembly::testmodels
