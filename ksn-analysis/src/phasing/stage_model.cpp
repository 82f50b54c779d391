// The working model of a stage: the model restricted to the active bars and supports,
// with open phase hinges as end releases and every loose node held fixed; the stage key
// that identifies it in the run's cache; and the check of the ids a stage names.
#include <algorithm>
#include <utility>

#include "ksn/analysis/phasing_state.hpp"

namespace ksn::analysis {

// Tests existence only, not whether an id is active, and stops at the first unknown one, bars
// before supports. The flag in UnknownStageId is false for a bar and true for a support, and where
// tells the user which stage or event named it.
std::expected<void, AnalysisError> check_stage_ids(const model::Model& model, const model::ModelIndex& index,
                                                   std::span<const model::Id> bars,
                                                   std::span<const model::Id> supports, std::string_view where) {
  for (const model::Id id : bars) {
    if (!index.bar(id)) return std::unexpected(AnalysisError(AnalysisError::UnknownStageId{std::string(where), false, id}));
  }
  for (const model::Id id : supports) {
    const bool declared =
        std::any_of(model.supports.begin(), model.supports.end(), [&](const model::Support& s) { return s.node == id; });
    if (!declared) return std::unexpected(AnalysisError(AnalysisError::UnknownStageId{std::string(where), true, id}));
  }
  return {};
}

// Works on a copy, so the caller's model keeps its bars and supports. Bars are erased but nodes
// are not, so node results keep the full layout while bar positions may shift.
model::Model stage_working_model(const model::Model& model, const std::set<model::Id>& active_bars,
                                 const std::set<model::Id>& active_supports,
                                 std::span<const HingeRecord> hinges) {
  model::Model w = model.without_loads();
  // Active cables reach an increment only through the cable-aware path.
  w.cables.clear();
  std::erase_if(w.bars, [&](const model::Bar& b) { return !active_bars.contains(b.id); });
  std::erase_if(w.supports, [&](const model::Support& s) { return !active_supports.contains(s.node); });
  for (const HingeRecord& h : hinges) {
    if (h.closed) continue;
    const auto it = std::find_if(w.bars.begin(), w.bars.end(),
                                 [&](const model::Bar& b) { return b.id == h.bar; });
    // A hinge on a bar outside the stage has nothing to release and is skipped.
    if (it == w.bars.end()) continue;
    model::EndReleases& r = it->releases;
    if (h.end == BarEnd::Origin) {
      // Releases are combined with or, so a release the model declares stays open even when the
      // hinge record does not name it.
      r.ry_or = r.ry_or || h.ry;
      r.rz_or = r.rz_or || h.rz;
    } else {
      r.ry_ex = r.ry_ex || h.ry;
      r.rz_ex = r.rz_ex || h.rz;
    }
  }
  // Collects the nodes touched by a remaining bar or support. With nodes 1, 2, 3 and only bar 1-2
  // active, node 3 is loose unless a remaining support holds it.
  std::set<model::Id> reached;
  for (const model::Bar& b : w.bars) {
    reached.insert(b.n1);
    reached.insert(b.n2);
  }
  for (const model::Support& s : w.supports) reached.insert(s.node);
  for (const model::Node& n : model.nodes) {
    // A loose node has no stiffness, so without this full fixing its six equations would make the
    // system singular.
    if (reached.contains(n.id)) continue;
    w.supports.push_back(model::Support{n.id, {true, true, true, true, true, true}, model::Rigid{}, std::nullopt});
  }
  return w;
}

// Replaces whole support records, not single fields. Overrides of supports missing from the list
// are ignored, and the result tells stage_model whether the stage needs full validation.
bool apply_support_overrides(std::vector<model::Support>& supports,
                             const std::map<model::Id, model::Support>& overrides) {
  bool replaced = false;
  for (model::Support& s : supports) {
    const auto it = overrides.find(s.node);
    if (it == overrides.end()) continue;
    s = it->second;
    replaced = true;
  }
  return replaced;
}

// Closed hinges are left out because they add no release, so closing a hinge gives the same key as
// having none there.
StageKey StageKey::of(const StageView& view) {
  StageKey key;
  key.active_bars = hash_set_ids(view.active_bars);
  key.active_supports = hash_set_ids(view.active_supports);
  for (const auto& [node, s] : view.support_overrides) key.support_overrides.push_back(s);
  for (const HingeRecord& h : view.hinges) {
    if (!h.closed) key.open_hinges.push_back(h);
  }
  key.section_overrides.assign(view.section_overrides.begin(), view.section_overrides.end());
  key.active_cables.assign(view.active_cables.begin(), view.active_cables.end());
  return key;
}

// Whatever changes the factored system must be compared here, or solve_increment would reuse the
// factors of another stage. Hinges are compared pairwise, so their order counts.
bool StageKey::operator==(const StageKey& o) const {
  const auto same_hinge = [](const HingeRecord& a, const HingeRecord& b) {
    return a.bar == b.bar && a.ry == b.ry && a.rz == b.rz && a.end == b.end && a.closed == b.closed;
  };
  return active_bars == o.active_bars && active_supports == o.active_supports &&
         support_overrides == o.support_overrides &&
         std::ranges::equal(open_hinges, o.open_hinges, same_hinge) &&
         section_overrides == o.section_overrides && active_cables == o.active_cables;
}

}  // namespace ksn::analysis
