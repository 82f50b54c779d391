// Whole linear static solve of generated 3-D building frames (about 1e4 to 5e5 DOFs, one
// and twenty load cases), printed next to the time of the factorisation alone and of one
// multi-column solve against it, on the default pool.
//
// Usage: ksn_static_bench [max_dofs [min_dofs]]   (sizes outside the range are skipped)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"
#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/sparse_llt.hpp"

namespace {

using namespace ksn;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

/// (nx + 1) x (ny + 1) columns over `storeys` floors on fixed bases, beams both ways.
/// Load cases cycle through self weight, lateral X and Y loads on the top floor and a
/// uniform load on the top-floor beams.
model::Model building(int nx, int ny, int storeys, int n_cases) {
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

/// Factorisation alone and one multi-column solve of the cases' right-hand sides, on a
/// stiffness assembled outside the timing; everything is released before returning.
std::pair<double, double> factor_and_solve(const model::Model& m, std::size_t& n_free) {
  const model::ModelIndex index = m.validate().value();
  const auto dofs = assembly::DofMap::build(m, index).value();
  const auto frames = assembly::support_frames(m, index);
  const auto elements = assembly::element_stiffnesses(m, index, frames).value();
  const auto springs = assembly::support_spring_triplets(m, index).value();
  const auto k = assembly::assemble_stiffness(elements, dofs, springs).value();
  const std::size_t n = dofs.n_free;
  const std::size_t n_cases = m.load_cases.size();
  std::vector<double> block(n * n_cases, 0.0);
  for (std::size_t c = 0; c < n_cases; ++c) {
    const auto loads =
        assembly::assemble_load_vector(m.load_cases[c].loads, index, elements, dofs, frames).value();
    std::copy(loads.free.begin(), loads.free.end(), block.begin() + static_cast<std::ptrdiff_t>(n * c));
  }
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

void run(const Size& s, int n_cases) {
  const model::Model m = building(s.nx, s.ny, s.storeys, n_cases);
  std::size_t n = 0;
  const auto [t_factor, t_solve] = factor_and_solve(m, n);
  const auto t0 = Clock::now();
  const double t_whole = [&] {
    const auto results = analysis::solve_static(m);
    const double t = seconds_since(t0);
    if (!results) {
      std::printf("solve failed: %s\n", results.error().message().c_str());
      std::exit(1);
    }
    return t;
  }();
  std::printf("%9zu DOFs %8zu bars %3d cases | factor %8.3f s  solve %8.3f s | whole %8.3f s  "
              "whole/(factor+solve) %.2f\n",
              n, m.bars.size(), n_cases, t_factor, t_solve, t_whole,
              t_whole / (t_factor + t_solve));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double max_dofs = argc > 1 ? std::atof(argv[1]) : 1e9;
  const double min_dofs = argc > 2 ? std::atof(argv[2]) : 0.0;
  std::printf("static solve on %zu threads\n", ksn::pool::thread_count());
  const Size sizes[] = {{20, 20, 4}, {45, 45, 8}, {200, 50, 8}};
  for (const Size& s : sizes) {
    const double dofs = 6.0 * (s.nx + 1) * (s.ny + 1) * s.storeys;
    if (dofs > max_dofs || dofs < min_dofs) continue;
    for (int cases : {1, 20}) run(s, cases);
  }
  return 0;
}
