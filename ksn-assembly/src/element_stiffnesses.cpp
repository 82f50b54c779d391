// The element records of all bars: references resolved in bar order on the calling
// thread, then the elements built in parallel runs of bars.
#include "ksn/assembly/bar_element.hpp"

#include <algorithm>

#include "ksn/scheduler/pool.hpp"
#include "ksn/solver/huge_pages.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/memory_room.hpp"

namespace ksn::assembly {
namespace {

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
  memory::require_room(memory::bytes(model.bars.size(), sizeof(BarElement) + sizeof(BarTopology)),
                       text::format("the element list of {} bars", model.bars.size()));
  std::vector<BarTopology> topology;
  topology.reserve(model.bars.size());
  for (std::size_t b = 0; b < model.bars.size(); ++b) {
    auto t = resolve(model, index, b);
    if (!t) return std::unexpected(std::move(t.error()));
    topology.push_back(*t);
  }
  // Each record is several kilobytes, and the list of a large frame hundreds of megabytes: it
  // is written in place, a few runs of bars per worker at a time, so that each record is still
  // in cache when its build overwrites the blank it starts from, and never copied.
  std::vector<BarElement> out;
  out.reserve(topology.size());
  solver::advise_huge_pages(out.data(), topology.size() * sizeof(BarElement));
  const std::size_t batch = kElementBuildRun * pool::thread_count();
  for (std::size_t first = 0; first < topology.size(); first += batch) {
    const std::size_t count = std::min(batch, topology.size() - first);
    out.resize(first + count);
    pool::par_for(count, kElementBuildRun, [&](std::size_t i) {
      const BarTopology& t = topology[first + i];
      build_bar_element(out[first + i], t, model.bars[t.bar], model.sections[t.section], model.materials[t.material],
                        frames);
    });
  }
  return out;
}

}  // namespace ksn::assembly
