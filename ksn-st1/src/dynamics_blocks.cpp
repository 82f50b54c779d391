// Routing of the rows of the open SPECTRE, SPECTRE REPONSE and AMORTISSEMENT blocks, and the
// end of the deck.
#include "dynamics_rows.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/spectre.hpp"
#include "ksn/st1/spectre_reponse.hpp"

namespace ksn::st1 {

std::optional<std::expected<void, ParseErrorKind>> process_dynamics_line(BuilderState& state, Toks statement) {
  if (state.spectre_block) return spectre_line(state, statement);
  if (state.response_block) return spectre_reponse_line(state, statement);
  if (state.amortissement_block) return amortissement_line(state, statement);
  return std::nullopt;
}

void close_dynamics_at_end(BuilderState& state) {
  close_spectre_at_end(state);
  // A response block without a spectrum simply disappears at the end of the deck.
  if (state.response_block) (void)close_spectre_reponse(state);
  close_amortissement_at_end(state);
}

}  // namespace ksn::st1
