// Id lists of the geometry commands, TOUT taken as every node or every bar defined so far.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

enum class Entities { Nodes, Bars };

/// The values of the list at `start` (TOUT resolved against `kind`) and the index after it.
struct EntityList {
  std::vector<double> values;
  std::size_t next = 0;
};

inline std::expected<EntityList, ParseErrorKind> read_entity_list(const BuilderState& state,
                                                                  Toks toks, std::size_t start,
                                                                  Entities kind) {
  auto list = read_resolved_id_list(state, toks.from(start));
  if (!list) return std::unexpected(list.error());
  std::vector<model::Id> all;
  if (list->first.all) {
    const auto& model = state.deck.model;
    if (kind == Entities::Nodes) {
      all.reserve(model.nodes.size());
      for (const auto& n : model.nodes) all.push_back(n.id);
    } else {
      all.reserve(model.bars.size());
      for (const auto& b : model.bars) all.push_back(b.id);
    }
  }
  return EntityList{resolve_id_list(list->first, all, state.env), start + list->second};
}

}  // namespace ksn::st1
