// Assembly throughput on a generated 3-D building frame of about 1e5 bars: element
// records, sparse stiffness, one load case and the geometric stiffness, in bars per
// second on one thread and on the whole pool.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/assembly/loads.hpp"
#include "ksn/assembly/stiffness.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/model/model.hpp"
#include "ksn/scheduler/pool.hpp"

namespace {

using namespace ksn;

/// (n + 1)^2 columns and `storeys` floors with beams both ways; every seventh beam has a
/// released end, every eleventh an end offset, every base node a rotated or sprung support.
model::Model building(int n, int storeys) {
  model::Model m;
  model::Props p;
  p.sx = 0.12;
  p.ix = 3.1e-3;
  p.iy = 2.5e-3;
  p.iz = 1.6e-3;
  p.sy = 0.1;
  p.sz = 0.1;
  model::Props q = p;
  q.sx *= 1.5;
  q.iy *= 2.0;
  m.sections = {{1, std::nullopt, model::Constant{p}},
                {2, std::nullopt, model::VarLin{p, q, U'z'}}};
  m.materials = {{1, std::nullopt, 30e9, 0.2, 2500.0, 9.81, 1e-5}};
  // Ids run along i, then j, then k, starting at 1. With n = 30 a level holds 961 nodes, so id(0,
  // 0, 1) = 962. The node loop below pushes in the same order, so a node's id is its position plus
  // one.
  const auto id = [&](int i, int j, int k) {
    return static_cast<model::Id>(1 + i + (n + 1) * (j + (n + 1) * k));
  };
  // The bound is inclusive: 37 storeys need 38 levels, so n = 30 gives 36,518 nodes.
  for (int k = 0; k <= storeys; ++k) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) m.nodes.push_back({id(i, j, k), {5.0 * i, 4.0 * j, 3.2 * k}});
    }
  }
  const auto bar = [&](model::Id a, model::Id b) {
    model::Bar r;
    // The id is taken before the push, so ids are consecutive from 1. The modulo patterns below
    // count columns and beams alike and can overlap: bar 77 gets both the release and the offset.
    r.id = static_cast<model::Id>(m.bars.size() + 1);
    r.n1 = a;
    r.n2 = b;
    r.section = r.id % 17 == 0 ? 2 : 1;
    r.material = 1;
    r.releases.rz_ex = r.id % 7 == 0;
    if (r.id % 11 == 0) r.ecc_or = model::Vec3{0.0, 0.0, -0.3};
    m.bars.push_back(r);
  };
  // Beams lie on level k + 1, so the supported base has none. For n = 30 a storey adds 961 columns
  // and 930 beams each way, 2,821 bars.
  for (int k = 0; k < storeys; ++k) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) bar(id(i, j, k), id(i, j, k + 1));
    }
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i < n; ++i) bar(id(i, j, k + 1), id(i + 1, j, k + 1));
    }
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i <= n; ++i) bar(id(i, j, k + 1), id(i, j + 1, k + 1));
    }
  }
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      model::Support s;
      s.node = id(i, j, 0);
      s.blocked = {true, true, true, true, true, true};
      s.kind = model::Rigid{};
      // The remainder of i + j picks the support: 0 stays fully fixed, 1 is fixed with a rotation,
      // 2 is sprung.
      if ((i + j) % 3 == 1) s.rot_alpha = 0.5;
      if ((i + j) % 3 == 2) {
        // Springs sit exactly on the directions left unblocked; the third and sixth are blocked
        // and carry none.
        s.blocked = {false, false, true, false, false, true};
        s.kind = model::ElasticDiag{{4e7, 4e7, std::nullopt, 1e8, 1e8, std::nullopt}};
      }
      m.supports.push_back(s);
    }
  }
  model::LoadCase lc;
  lc.id = 1;
  lc.loads.push_back(model::SelfWeight{});
  for (const model::Bar& b : m.bars) {
    if (b.id % 3 == 0)
      lc.loads.push_back(model::BarUniform{model::LoadFrame::Global, b.id, 0, 0, -5e3});
  }
  m.load_cases.push_back(lc);
  return m;
}

// Returns the fastest run, since interference from the rest of the machine only adds time. What f
// stores outside itself is left from the last run. With zero repeats the result is 1e300.
double seconds_of(const std::function<void()>& f, int repeats) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

// Best time in seconds of each stage, plus the stiffness values kept for the bitwise comparison.
struct Figures {
  double elements = 0, stiffness = 0, loads = 0, geometric = 0;
  std::vector<double> k_values;
};

// Stages run in dependency order: the stiffness, load and geometric passes all read the element
// records left by the first one.
Figures run(const model::Model& m, const model::ModelIndex& index, const assembly::DofMap& dofs,
            const assembly::SupportFrames& frames, int repeats) {
  Figures f;
  std::vector<assembly::BarElement> elements;
  f.elements =
      seconds_of([&] { elements = *assembly::element_stiffnesses(m, index, frames); }, repeats);
  // Built once outside the timing, as an input of the stiffness pass.
  const auto springs = *assembly::support_spring_triplets(m, index);
  solver::CscMatrix k;
  f.stiffness =
      seconds_of([&] { k = *assembly::assemble_stiffness(elements, dofs, springs); }, repeats);
  // Copied out because k ends with this function, while the comparison needs the values of both
  // runs.
  f.k_values.assign(k.values().begin(), k.values().end());
  f.loads = seconds_of(
      [&] {
        (void)*assembly::assemble_load_vector(m.load_cases[0].loads, index, elements, dofs, frames);
      },
      repeats);
  // One equal force per element, so the geometric pass needs no static solve first.
  std::vector<double> forces(elements.size(), -1e5);
  f.geometric = seconds_of(
      [&] { (void)*assembly::assemble_geometric_stiffness(elements, dofs, forces, frames); },
      repeats);
  return f;
}

}  // namespace

int main() {
  // Gives 37 x 2,821 = 104,377 bars.
  const model::Model m = building(30, 37);
  const auto index = *model::ModelIndex::build(m);
  const auto dofs = *assembly::DofMap::build(m, index);
  const auto frames = assembly::support_frames(m, index);
  const double bars = static_cast<double>(m.bars.size());
  std::printf("assembly bench: %zu bars, %zu nodes, %zu free DOFs\n", m.bars.size(), m.nodes.size(),
              dofs.n_free);

  // Read outside with_threads, before the thread count is narrowed to one.
  const std::size_t all = ksn::pool::thread_count();
  const Figures one = ksn::pool::with_threads(1, [&] { return run(m, index, dofs, frames, 3); });
  const Figures many = ksn::pool::with_threads(all, [&] { return run(m, index, dofs, frames, 3); });
  // Takes seconds: 0.05 s for 104,377 bars prints as 2.088e+06 bars/s and 50.0 ms.
  const auto line = [&](const char* what, double t1, double tn) {
    std::printf(
        "  %-22s 1 thread: %10.3e bars/s (%7.1f ms)   %2zu threads: %10.3e bars/s (%7.1f ms)\n",
        what, bars / t1, 1e3 * t1, all, bars / tn, 1e3 * tn);
  };
  line("element records", one.elements, many.elements);
  line("sparse stiffness", one.stiffness, many.stiffness);
  // Sum of two separate best times, not one timed run.
  line("records + stiffness", one.elements + one.stiffness, many.elements + many.stiffness);
  line("load vector (1 case)", one.loads, many.loads);
  line("geometric stiffness", one.geometric, many.geometric);
  // The size test comes first, so memcmp never reads past the shorter array. Comparing bytes is
  // stricter than ==: even 0.0 against -0.0 counts as a difference.
  const bool same = one.k_values.size() == many.k_values.size() &&
                    std::memcmp(one.k_values.data(), many.k_values.data(),
                                one.k_values.size() * sizeof(double)) == 0;
  std::printf("  stiffness bit-identical across thread counts: %s\n", same ? "yes" : "NO");
  // Only a mismatch in the values fails the run; the speeds don't affect the exit code.
  return same ? 0 : 1;
}
