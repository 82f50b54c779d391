// The element records of all bars: references resolved in bar order on the calling
// thread, then the elements built in parallel runs of bars.
#include "ksn/assembly/bar_element.hpp"

#include <algorithm>
#include <iterator>

#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/huge_pages.hpp"
#include "ksn/text/format.hpp"

namespace ksn::assembly {
namespace {

/// Bars built per parallel batch: a few runs for each worker, a few megabytes in all.
constexpr std::size_t kElementBuildBatch = 8 * kElementBuildRun;

AssemblyError bad_reference(std::string text) {
  return AssemblyError{AssemblyError::BadReference{std::move(text)}};
}

std::expected<BarTopology, AssemblyError> resolve(const model::Model& model,
                                                  const model::ModelIndex& index,
                                                  std::size_t position) {
  const model::Bar& bar = model.bars[position];
  const auto n1 = index.node(bar.n1);
  if (!n1) return std::unexpected(bad_reference(text::format("bar {} node {}", bar.id, bar.n1)));
  const auto n2 = index.node(bar.n2);
  if (!n2) return std::unexpected(bad_reference(text::format("bar {} node {}", bar.id, bar.n2)));
  const auto section = index.section(bar.section);
  if (!section) return std::unexpected(bad_reference(text::format("bar {} section", bar.id)));
  const auto material = index.material(bar.material);
  if (!material) return std::unexpected(bad_reference(text::format("bar {} material", bar.id)));
  auto frame = elements::BarFrame::of_bar(model.nodes[*n1].pos, model.nodes[*n2].pos, bar);
  if (!frame) {
    return std::unexpected(
        bad_reference(text::format("bar {}: {}", bar.id, frame.error().message())));
  }
  return BarTopology{position, *n1, *n2, *section, *material, *frame};
}

}  // namespace

std::expected<std::vector<BarElement>, AssemblyError> element_stiffnesses(
    const model::Model& model, const model::ModelIndex& index, const SupportFrames& frames) {
  std::vector<BarTopology> topology;
  topology.reserve(model.bars.size());
  for (std::size_t b = 0; b < model.bars.size(); ++b) {
    auto t = resolve(model, index, b);
    if (!t) return std::unexpected(std::move(t.error()));
    topology.push_back(*t);
  }
  // Each record is several kilobytes, and the list of a large frame hundreds of megabytes: it
  // is written once, in bar order, from short lists built in parallel that stay in cache,
  // never zeroed first and then overwritten.
  std::vector<BarElement> out;
  out.reserve(topology.size());
  solver::advise_huge_pages(out.data(), topology.size() * sizeof(BarElement));
  for (std::size_t first = 0; first < topology.size(); first += kElementBuildBatch) {
    const std::size_t count = std::min(kElementBuildBatch, topology.size() - first);
    auto batch = pool::par_map(count, kElementBuildRun, [&](std::size_t i) {
      const BarTopology& t = topology[first + i];
      return build_bar_element(t, model.bars[t.bar], model.sections[t.section], model.materials[t.material],
                               frames);
    });
    std::move(batch.begin(), batch.end(), std::back_inserter(out));
  }
  return out;
}

}  // namespace ksn::assembly
