// The dynamics section of the script and its buckling and modal parts.
#include "ksn/st1/emit_dynamics.hpp"

#include "ksn/st1/literal.hpp"
#include "ksn/text/format.hpp"

namespace ksn::st1 {
namespace {

/// EXEC FLAMBEMENT and EXEC MODE.
void emit_buckling_and_modes(std::string& out, const Deck& deck) {
  if (const auto& b = deck.buckling_request) {
    out += "\n# EXEC FLAMBEMENT -- linear buckling (manual ch.11): critical load multiplier(s) lambda\n";
    if (b->cte_case) {
      out += text::format("lam1 = m.buckling_lambda_bisection({}, cte_case={})\n", b->var_case, *b->cte_case);
      out += "print(\"critical buckling factor lambda_1 =\", lam1)\n";
    } else {
      out += text::format("lam = m.buckling_loads({})\n", b->var_case);
      out += text::format("print(\"buckling lambda (ascending):\", lam[:{}])\n", b->count);
      out += "print(\"critical buckling factor lambda_1 =\", lam[0])\n";
    }
  }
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

void emit_dynamics(std::string& out, const Deck& deck) {
  emit_buckling_and_modes(out, deck);
  emit_spectrum_responses(out, deck);
  emit_time_histories(out, deck);
}

}  // namespace ksn::st1
