// The result of interpreting an ST1 deck: the model built and everything the deck asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ksn/model/model.hpp"

namespace ksn::st1 {

/// A complete INCENDIE block: a fire study of the FEU block `feu` acting with the load case
/// `charg`.
struct IncendieBlock {
  std::int64_t number = 0;
  std::int64_t feu = 0;
  std::int64_t charg = 0;

  bool operator==(const IncendieBlock&) const = default;
};

/// An interpreted deck: the only input of the script emitter.
struct Deck {
  /// The structural model built by the deck, its option included.
  model::Model model;
  std::optional<std::string> title;
  /// What ECRIRE printed (and RESU in the strict mode), each line ending in a line feed.
  std::string output;
  /// One note per construct not lowered, each text once, in first-seen order.
  std::vector<std::string> notes;
  /// The complete INCENDIE blocks, in the order they closed.
  std::vector<IncendieBlock> incendie_blocks;
};

}  // namespace ksn::st1
