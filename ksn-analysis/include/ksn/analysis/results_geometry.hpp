// Whether a results record belongs to a model: the check every store and export of results
// makes before writing the states against that model's nodes and bars.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ksn/analysis/results.hpp"

namespace ksn::analysis {

/// @brief Why the states of `results` may not be written against the model of `nodes` and
/// `bars`: the node or bar that differs between the model they were computed on and this
/// one, as both hold it (ids, positions and bar end nodes, matched by id); nothing when the
/// two agree or when the record carries no model.
std::optional<std::string> other_model_than_solved(const Results& results,
                                                   std::span<const model::Node> nodes,
                                                   std::span<const model::Bar> bars);

}  // namespace ksn::analysis
