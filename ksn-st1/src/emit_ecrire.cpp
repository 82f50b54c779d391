// The ECRIRE section of the script: the deck's printed text, printed again by the script.
#include <string>
#include <string_view>

#include "ksn/st1/emit.hpp"
#include "ksn/st1/literal.hpp"
#include "white_space.hpp"

namespace ksn::st1 {

void emit_ecrire(std::string& out, const Deck& deck) {
  // Leading white space is part of the printed layout; trailing white space is not.
  const std::string_view text = trim_end(deck.output);
  if (text.empty()) return;
  out += "\n# ECRIRE output\n";
  out += "print(" + triple_quoted_literal(text) + ")\n";
}

}  // namespace ksn::st1
