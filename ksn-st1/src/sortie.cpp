// SORTIE of the lenient converter.
#include "ksn/st1/sortie.hpp"

#include <string>

#include "ksn/st1/builder_state.hpp"

namespace ksn::st1 {

std::expected<void, ParseErrorKind> sortie_command(BuilderState& state, Toks args) {
  const Token* first = args.get(0);
  const bool named = first != nullptr && first->is(TokenKind::QuotedString);
  // Counted before the push, so a refusal leaves the list unchanged.
  if (auto ok = count_script_record(state, "sortie"); !ok) return ok;
  // A missing or unquoted name is stored as an empty string, keeping one entry per accepted
  // command.
  state.deck.sortie_files.push_back(named ? std::string(first->text()) : std::string());
  return {};
}

}  // namespace ksn::st1
