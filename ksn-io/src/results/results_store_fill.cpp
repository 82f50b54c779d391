// Filling a results store from solved results and the model's node and bar lists, and the
// store's file reads and writes.
#include <unordered_map>

#include "ksn/analysis/results_geometry.hpp"
#include "ksn/io/results_store.hpp"
#include "ksn/io/text_file.hpp"

namespace ksn::io {

std::expected<StoredResults, IoError> store_results(const analysis::Results& results,
                                                    std::span<const model::Node> nodes,
                                                    std::span<const model::Bar> bars,
                                                    Provenance provenance) {
  if (auto other = analysis::other_model_than_solved(results, nodes, bars)) {
    return std::unexpected(IoError::model(std::move(*other)));
  }
  StoredResults store = StoredResults::create(std::move(provenance));
  store.cases.reserve(results.cases.size());
  for (std::size_t i = 0; i < results.cases.size(); ++i) {
    const analysis::CaseResults& solved = results.cases[i];
    CaseRecord c;
    c.case_id = static_cast<std::int64_t>(solved.case_id);
    c.displacements.reserve(nodes.size());
    c.reactions.reserve(nodes.size());
    for (const model::Node& node : nodes) {
      NodeRecord disp{.node = node.id};
      NodeRecord reaction{.node = node.id};
      for (std::size_t k = 0; k < 6; ++k) {
        disp.values[k] = results.node_disp(i, node.id, k).value_or(0.0);
        reaction.values[k] = results.reaction(i, node.id, k).value_or(0.0);
      }
      c.displacements.push_back(disp);
      c.reactions.push_back(reaction);
    }
    std::unordered_map<std::int64_t, const analysis::BarForces*> by_bar;
    for (const analysis::BarForces& f : solved.bar_forces) by_bar.try_emplace(f.bar, &f);
    for (const model::Bar& bar : bars) {
      const auto found = by_bar.find(bar.id);
      if (found == by_bar.end()) continue;
      c.bar_forces.push_back({.bar = bar.id,
                              .origin = found->second->forces_at(0.0),
                              .extremity = found->second->forces_at(1.0)});
    }
    store.cases.push_back(std::move(c));
  }
  return store;
}

std::expected<void, IoError> write_results_file(const StoredResults& store,
                                                const std::string& path) {
  const auto text = store.to_json();
  if (!text) return std::unexpected(text.error());
  return write_file_atomically(path, *text);
}

std::expected<StoredResults, IoError> read_results_file(const std::string& path) {
  const auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  return StoredResults::from_json(*text);
}

}  // namespace ksn::io
