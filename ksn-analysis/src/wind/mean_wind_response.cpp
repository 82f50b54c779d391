// The mean response of the wind analyses (the static solve of the mean-wind load case alone)
// and the node layout of their results.
#include "ksn/analysis/static_solve.hpp"
#include "ksn/analysis/wind_loadcase.hpp"

namespace ksn::analysis {

NodeDofLayout NodeDofLayout::of(const model::Model& model) {
  NodeDofLayout out;
  for (std::size_t p = 0; p < model.nodes.size(); ++p) out.node_index.insert_or_assign(model.nodes[p].id, p);
  return out;
}

std::optional<std::size_t> NodeDofLayout::dof(std::int64_t node, std::uint64_t comp) const {
  if (comp >= dofs_per_node) return std::nullopt;
  const auto it = node_index.find(node);
  if (it == node_index.end()) return std::nullopt;
  return dofs_per_node * it->second + static_cast<std::size_t>(comp);
}

std::expected<std::vector<double>, WindError> mean_wind_displacements(const model::Model& model,
                                                                      const WindField& field) {
  // The fluctuations come on top of this mean: a field in the peak form (gust factor
  // 1 + 7 I_v on the pressure) would count the gust twice, so its mean pressure is taken.
  WindField mean_form = field;
  mean_form.turbulence.reset();
  auto lc = wind_loadcase(model, mean_form);
  if (!lc) return std::unexpected(lc.error());
  model::Model copy = model.without_loads();
  copy.load_cases.push_back(std::move(*lc));
  auto solved = solve_static(copy);
  if (!solved) return std::unexpected(WindError{WindError::MeanStaticSolve{solved.error().message()}});
  std::vector<double> mean(6 * model.nodes.size(), 0.0);
  for (std::size_t p = 0; p < model.nodes.size(); ++p) {
    for (std::size_t c = 0; c < 6; ++c) mean[6 * p + c] = solved->node_disp(0, model.nodes[p].id, c).value_or(0.0);
  }
  return mean;
}

}  // namespace ksn::analysis
