// Generated 3-D building frames shared by the benchmarks (also with catenary cables hung between
// roof nodes), their assembled stiffness, and the time of the bare factorisation and of one
// multi-column solve of a frame's load cases against it.
#pragma once

#include "clock.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"
#include "ksn/model/validate.hpp"
#include "ksn/solver/csc_matrix.hpp"
#include "ksn/solver/sparse_llt.hpp"

namespace ksn::bench {

/// (nx + 1) x (ny + 1) columns over `storeys` floors on fixed bases, beams both ways.
/// Load cases cycle through self weight, lateral X and Y loads on the top floor and a
/// uniform load on the top-floor beams.
inline model::Model building(int nx, int ny, int storeys, int n_cases) {
  model::Model m;
  model::Props p;
  p.sx = 0.12;
  p.ix = 3.1e-3;
  p.iy = 2.5e-3;
  p.iz = 1.6e-3;
  m.sections = {{1, std::nullopt, model::Constant{p}}};
  m.materials = {{1, std::nullopt, 30e9, 0.2, 2500.0, 9.81, 1e-5}};
  const auto id = [&](int i, int j, int k) {
    return static_cast<model::Id>(1 + i + (nx + 1) * (j + (ny + 1) * k));
  };
  for (int k = 0; k <= storeys; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) m.nodes.push_back({id(i, j, k), {5.0 * i, 4.0 * j, 3.2 * k}});
    }
  }
  std::vector<model::Id> top_beams;
  const auto bar = [&](model::Id a, model::Id b) {
    model::Bar r;
    r.id = static_cast<model::Id>(m.bars.size() + 1);
    r.n1 = a;
    r.n2 = b;
    r.section = 1;
    r.material = 1;
    m.bars.push_back(r);
    return r.id;
  };
  for (int k = 1; k <= storeys; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        bar(id(i, j, k - 1), id(i, j, k));
        if (i < nx) {
          const model::Id b = bar(id(i, j, k), id(i + 1, j, k));
          if (k == storeys) top_beams.push_back(b);
        }
        if (j < ny) {
          const model::Id b = bar(id(i, j, k), id(i, j + 1, k));
          if (k == storeys) top_beams.push_back(b);
        }
      }
    }
  }
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      m.supports.push_back({id(i, j, 0), {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
    }
  }
  for (int c = 0; c < n_cases; ++c) {
    model::LoadCase lc{c + 1, std::nullopt, {}};
    const double f = 1e3 * (1 + c);
    switch (c % 4) {
      case 0:
        lc.loads.push_back(model::SelfWeight{});
        break;
      case 1:
      case 2:
        for (int j = 0; j <= ny; ++j) {
          for (int i = 0; i <= nx; ++i) {
            model::Nodal n{id(i, j, storeys)};
            (c % 4 == 1 ? n.fx : n.fy) = f;
            lc.loads.push_back(n);
          }
        }
        break;
      default:
        for (model::Id b : top_beams) {
          lc.loads.push_back(model::BarUniform{model::LoadFrame::Global, b, 0.0, 0.0, -f});
        }
    }
    m.load_cases.push_back(std::move(lc));
  }
  return m;
}

struct Size {
  int nx, ny, storeys;
};

/// The free right-hand sides of all the model's load cases, column-major, one column per case.
inline std::vector<double> case_loads(const model::Model& m, const model::ModelIndex& index,
                                      const std::vector<assembly::BarElement>& elements, const assembly::DofMap& dofs,
                                      const assembly::SupportFrames& frames) {
  const std::size_t n = dofs.n_free;
  std::vector<double> block(n * m.load_cases.size(), 0.0);
  for (std::size_t c = 0; c < m.load_cases.size(); ++c) {
    const auto loads =
        assembly::assemble_load_vector(m.load_cases[c].loads, index, elements, dofs, frames).value();
    std::copy(loads.free.begin(), loads.free.end(), block.begin() + static_cast<std::ptrdiff_t>(n * c));
  }
  return block;
}

/// Factorisation alone and one multi-column solve of the cases' right-hand sides, on a
/// stiffness assembled outside the timing; everything is released before returning.
inline std::pair<double, double> factor_and_solve(const model::Model& m, std::size_t& n_free) {
  const model::ModelIndex index = m.validate().value();
  const auto dofs = assembly::DofMap::build(m, index).value();
  const auto frames = assembly::support_frames(m, index);
  const auto elements = assembly::element_stiffnesses(m, index, frames).value();
  const auto springs = assembly::support_spring_triplets(m, index).value();
  const auto k = assembly::assemble_stiffness(elements, dofs, springs).value();
  const std::size_t n = dofs.n_free;
  const std::size_t n_cases = m.load_cases.size();
  std::vector<double> block = case_loads(m, index, elements, dofs, frames);
  auto t0 = Clock::now();
  const auto factor = solver::SparseLlt::factorize(k);
  const double t_factor = seconds_since(t0);
  if (!factor) {
    std::printf("factorisation failed: %s\n", factor.error().message().c_str());
    std::exit(1);
  }
  t0 = Clock::now();
  factor->solve(block.data(), n, n_cases);
  n_free = n;
  return {t_factor, seconds_since(t0)};
}

/// The frame under its self weight with `cables` cables between neighbouring roof nodes
/// along X, each a little longer than its 5 m chord.
inline model::Model frame_with_cables(int nx, int ny, int storeys, int cables) {
  model::Model m = building(nx, ny, storeys, 1);
  const auto id = [&](int i, int j) { return static_cast<model::Id>(1 + i + (nx + 1) * (j + (ny + 1) * storeys)); };
  int placed = 0;
  for (int j = 0; j <= ny && placed < cables; ++j) {
    for (int i = 0; i < nx && placed < cables; ++i, ++placed) {
      m.cables.push_back({placed + 1, id(i, j), id(i + 1, j), 5.05, 1e8, 50.0});
    }
  }
  return m;
}

/// A frame's numbering, frames, elements, support springs and stiffness (bars and springs), for the reference
/// timings outside the drivers.
struct AssembledFrame {
  model::ModelIndex index;
  assembly::DofMap dofs;
  assembly::SupportFrames frames;
  std::vector<assembly::BarElement> elements;
  std::vector<solver::Triplet> springs;
  solver::CscMatrix k;
};

inline AssembledFrame assemble_frame(const model::Model& m) {
  AssembledFrame f{m.validate().value(), {}, {}, {}, {}, {}};
  f.dofs = assembly::DofMap::build(m, f.index).value();
  f.frames = assembly::support_frames(m, f.index);
  f.elements = assembly::element_stiffnesses(m, f.index, f.frames).value();
  f.springs = assembly::support_spring_triplets(m, f.index).value();
  f.k = assembly::assemble_stiffness(f.elements, f.dofs, f.springs).value();
  return f;
}

}  // namespace ksn::bench
