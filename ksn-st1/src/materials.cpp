// CONS: materials of bars.
#include "ksn/st1/materials.hpp"

#include <string>

#include "entity_list.hpp"
#include "ksn/st1/model_records.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

// Reads a CONS row: a bar list, followed either by MAT and a material id or by keyword and value
// pairs describing a material. The pairs are gathered into one record, which intern_material
// exchanges for an id, and both forms end by writing an id onto the listed bars. Bars must be
// defined beforehand, because ids that find_bar does not know are skipped silently.
void assign_material(BuilderState& state, const std::vector<double>& bars, model::Id material) {
  for (const double id : bars) {
    if (model::Bar* bar = find_bar(state, truncate_to_int64(id))) bar->material = material;
  }
}

}  // namespace

std::expected<void, ParseErrorKind> cmd_cons(BuilderState& state, Toks args) {
  if (args.empty()) return {};
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  std::size_t i = list->next;
  if (const Token* t = args.get(i); t != nullptr && t->is_word("mat")) {
    auto id = read_value(state, args, i + 1);
    if (!id) return std::unexpected(id.error());
    assign_material(state, list->values, round_to_int64(id->first));
    return {};
  }
  // These values stand for keywords the row omits; when a keyword is repeated, the last value
  // wins.
  model::Material material{.e = 0.0, .nu = 0.2, .g_dyn = 9.81};
  bool damping = false;
  while (i < args.size()) {
    if (!args[i].is(TokenKind::Ident)) {
      return std::unexpected(ParseErrorKind::malformed("cara/cons", "keyword, got " + debug_text(args[i])));
    }
    // The value is read before the keyword is judged, as the legacy reader did.
    auto value = read_value(state, args, i + 1);
    if (!value) return std::unexpected(value.error());
    const std::string keyword = ascii_lower(args[i].text());
    const double v = value->first;
    if (keyword == "e") material.e = v;
    else if (keyword == "nu") material.nu = v;
    else if (keyword == "ro") material.rho = v;
    else if (keyword == "temp") material.alpha_temp = v;
    else if (keyword == "g_dyn") material.g_dyn = v;
    else if (keyword == "amortissement") damping = true;
    else {
      return std::unexpected(
          ParseErrorKind::malformed("cara/cons", text::format("unknown keyword '{}'", keyword)));
    }
    // The value may span several tokens, so the reader's own end index gives the next keyword.
    i = value->second;
  }
  // AMORTISSEMENT consumes its value but stores nothing in the material; the flag limits the note
  // to one per row.
  if (damping && state.lenient) push_note(state, kConsDampingNote);
  // Bars are touched only after the whole row has been read and the material has an id, so a
  // failing row leaves them unchanged.
  auto id = intern_material(state, "cons", std::move(material));
  if (!id) return std::unexpected(id.error());
  assign_material(state, list->values, *id);
  return {};
}

}  // namespace ksn::st1
