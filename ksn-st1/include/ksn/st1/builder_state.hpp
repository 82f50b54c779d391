// The state of one builder run that every ST1 handler receives.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "ksn/analysis/results.hpp"
#include "ksn/st1/deck.hpp"
#include "ksn/st1/env.hpp"

namespace ksn::st1 {

/// One builder run: the deck under construction, the variables and the results that the
/// strict mode's GET and RESU read.
struct BuilderState {
  /// False for the strict in-memory interpreter, true for the lenient file converter.
  bool lenient = false;
  Deck deck;
  Env env;
  /// The results of the last strict EXEC CHARG.
  std::optional<analysis::Results> current_results;
  /// The phase states of the last strict PHASAGE, and the one that PHASAGE or ETAT chose.
  std::vector<analysis::Results> phase_states;
  std::optional<std::size_t> selected_phase;
};

/// Records `note` in the deck's notes unless an equal text is already there.
void push_note(BuilderState& state, std::string_view note);

}  // namespace ksn::st1
