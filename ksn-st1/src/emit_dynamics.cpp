// The dynamics section of the script and its buckling and modal parts.
#include "ksn/st1/emit_dynamics.hpp"

#include <optional>
#include <string>

#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

/// "CHARG {id}" for the deck's load case at `position`, for NOTE texts.
std::string case_label(const Deck& deck, std::size_t position) {
  const auto& cases = deck.model.load_cases;
  return position < cases.size() ? text::format("CHARG {}", cases[position].id)
                                 : text::format("load case #{}", position);
}

/// EXEC FLAMBEMENT: its cases as positions in `emitted`, or a NOTE and no call when the
/// emitted model lacks one (a fire study keeps only its own case).
void emit_buckling(std::string& out, const Deck& deck, const model::Model& emitted, const BucklingRequest& b) {
  out += "\n# EXEC FLAMBEMENT -- linear buckling (manual ch.11): critical load multiplier(s) lambda\n";
  const std::optional<std::size_t> var = emitted_case_position(deck, emitted, b.var_case);
  const std::optional<std::size_t> cte = b.cte_case ? emitted_case_position(deck, emitted, *b.cte_case) : std::nullopt;
  const auto unresolved = [&](std::size_t position) {
    out += text::format("# NOTE: EXEC FLAMBEMENT references {}, which the emitted model does not hold (an INCENDIE "
                        "study keeps only its own load case) -- unresolved; no buckling call.\n",
                        case_label(deck, position));
  };
  if (!var) return unresolved(b.var_case);
  if (b.cte_case && !cte) return unresolved(*b.cte_case);
  if (cte) {
    out += text::format("lam1 = m.buckling_lambda_bisection({}, cte_case={})\n", *var, *cte);
    out += "print(\"critical buckling factor lambda_1 =\", lam1)\n";
  } else {
    out += text::format("lam = m.buckling_loads({})\n", *var);
    out += text::format("print(\"buckling lambda (ascending):\", lam[:{}])\n", b.count);
    out += "print(\"critical buckling factor lambda_1 =\", lam[0])\n";
  }
}

/// EXEC FLAMBEMENT and EXEC MODE.
void emit_buckling_and_modes(std::string& out, const Deck& deck, const model::Model& emitted) {
  if (deck.buckling_request) emit_buckling(out, deck, emitted, *deck.buckling_request);
  if (const auto& modal = deck.modal_request) {
    out += "\n# EXEC MODE -- modal analysis (manual ch.10): [K]phi = omega^2 [M]phi, consistent mass from rho\n";
    out += "modal = m.modal_analysis()\n";
    out += "__ksn_solves__.append((\"modal\", modal))\n";
    const std::string slice = modal->count ? text::format("[:{}]", *modal->count) : std::string();
    out += text::format("print(\"modal frequencies (Hz):\", modal.frequencies(){})\n", slice);
    out += text::format("print(\"modal periods (s):\", modal.periods(){})\n", slice);
  }
}

}  // namespace

bool buckling_defines_lam(const Deck& deck, const model::Model& emitted) {
  const auto& b = deck.buckling_request;
  return b && !b->cte_case && emitted_case_position(deck, emitted, b->var_case).has_value();
}

void emit_dynamics(std::string& out, const Deck& deck, const model::Model& emitted) {
  emit_buckling_and_modes(out, deck, emitted);
  emit_design_spectra(out, deck);
  emit_spectrum_responses(out, deck);
  emit_time_histories(out, deck);
}

}  // namespace ksn::st1
