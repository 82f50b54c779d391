// The dynamics section of the script: buckling, modal, response-spectrum and time-history
// analyses of the deck's EXEC requests, with the result variables the output section prints
// (`lam` or `lam1`, `modal`, `spectre_dir`, `xi_resp`, `resp_base`, `th_results`).
#pragma once

#include <string>

#include "ksn/st1/deck.hpp"

namespace ksn::st1 {

/// EXEC FLAMBEMENT, EXEC MODE (or DYNAM), EXEC SPECTRE DIR, EXEC SPECTRE REPONSE and EXEC
/// HISTORIQUE, in this order, each only when the deck asked for it; buckling load cases are
/// named by their position in `emitted`, the model the script builds.
void emit_dynamics(std::string& out, const Deck& deck, const model::Model& emitted);

/// Whether the script defines `lam`: EXEC FLAMBEMENT without a constant case, its reference
/// case held by `emitted`.
bool buckling_defines_lam(const Deck& deck, const model::Model& emitted);

/// EXEC SPECTRE DIR: each design spectrum run on `modal`, its base shear printed and kept in
/// `spectre_dir`, in deck order.
void emit_design_spectra(std::string& out, const Deck& deck);

/// EXEC SPECTRE REPONSE: one spectrum per (SPECTRE, direction) used, one response-spectrum run
/// per active direction of each requested response, and their combination into `resp_base`.
void emit_spectrum_responses(std::string& out, const Deck& deck);

/// EXEC HISTORIQUE: per selected accelerogram, its seismic forces and a direct time history
/// with the deck's Rayleigh damping, its peak displacement in `th_results`.
void emit_time_histories(std::string& out, const Deck& deck);

}  // namespace ksn::st1
