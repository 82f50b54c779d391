// The first-order fire state against the hot elastic buckling of its frame: the stiffness of
// the converged iteration's equivalent sections less the geometric stiffness of its axial
// forces, whose inertia says whether the state lies beyond the critical load, and a bisection
// on that inertia for the critical multiplier.
#include "fire_buckling.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ksn/analysis/buckling.hpp"
#include "ksn/analysis/csc_triplets.hpp"
#include "ksn/analysis/static_solve.hpp"
#include "ksn/assembly/geometric.hpp"
#include "ksn/solver/sparse_ldlt.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fire::detail {

namespace {

// The critical multiplier is bracketed to this share of itself.
constexpr int kBisections = 40;

// Whether K − λ·KG keeps every pivot positive (a zero pivot is the critical load itself).
bool stable(const std::vector<solver::Triplet>& k, const std::vector<solver::Triplet>& kg, std::size_t n,
            double lambda) {
  std::vector<solver::Triplet> all = k;
  for (const solver::Triplet& t : kg) all.push_back({t.row, t.col, -lambda * t.value});
  auto m = solver::CscMatrix::from_triplets(n, n, all);
  if (!m) return false;
  auto f = solver::LdltFactor::analyze_factorize(*m);
  if (!f) return false;
  const solver::Inertia in = f->inertia();
  return in.negative == 0 && in.zero == 0;
}

}  // namespace

std::expected<std::optional<FireError::Buckling>, FireError> buckling_beyond(
    const model::Model& working, std::span<const PreparedFireBar> bars, const analysis::CaseResults& state) {
  const std::vector<double> n = analysis::mean_axial_forces(state);
  if (std::none_of(n.begin(), n.end(), [](double v) { return v < 0.0; })) return std::nullopt;
  auto solved = analysis::solve_static_system(working);
  if (!solved) return std::unexpected(FireError{FireError::Kernel{solved.error()}});
  const analysis::PreparedSystem& sys = solved->system;
  auto kg = assembly::assemble_geometric_stiffness(sys.elements, sys.dof_map, n, sys.frames);
  if (!kg) return std::unexpected(FireError{FireError::Kernel{analysis::AnalysisError(std::move(kg.error()))}});
  const std::vector<solver::Triplet> k_list = analysis::csc_to_triplets(sys.stiffness);
  const std::vector<solver::Triplet> kg_list = analysis::csc_to_triplets(*kg);
  const std::size_t size = sys.stiffness.nrows();
  if (stable(k_list, kg_list, size, 1.0)) return std::nullopt;
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < kBisections; ++i) {
    poll_interrupt();
    const double mid = 0.5 * (lo + hi);
    (stable(k_list, kg_list, size, mid) ? lo : hi) = mid;
  }
  // The heated bar with the largest compression, else the most compressed bar of the frame; of
  // bars whose compressions differ by rounding only (a column cut into bars), the first.
  const auto first_largest = [&](auto&& indices) {
    double most = 0.0;
    for (const std::size_t i : indices) most = std::min(most, n[i]);
    for (const std::size_t i : indices) {
      if (most < 0.0 && n[i] <= most * (1.0 - 1e-9)) return i;
    }
    return n.size();
  };
  std::vector<std::size_t> heated_bars;
  for (const PreparedFireBar& p : bars) heated_bars.push_back(p.bar_index);
  std::sort(heated_bars.begin(), heated_bars.end());
  std::size_t worst = first_largest(heated_bars);
  const bool heated = worst != n.size();
  if (!heated) {
    std::vector<std::size_t> every(n.size());
    for (std::size_t i = 0; i < n.size(); ++i) every[i] = i;
    worst = first_largest(every);
  }
  return FireError::Buckling{state.bar_forces[worst].bar, heated, n[worst], lo * n[worst], lo};
}

}  // namespace ksn::fire::detail
