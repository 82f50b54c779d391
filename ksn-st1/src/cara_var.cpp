// CARA VAR blocks: a header with its bars, OR / MI / EX station rows, and the section that
// closing the block creates.
#include <stdexcept>
#include <string>

#include "entity_list.hpp"
#include "ksn/st1/cara.hpp"
#include "ksn/st1/model_records.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

ParseErrorKind var_error(std::string detail) { return ParseErrorKind::malformed("cara var", std::move(detail)); }

}  // namespace

// Parses the header into state.pending_cara_var and leaves the model alone; the section is built
// later by close_cara_var, once the station rows are in. The pending block is assigned last, so a
// refused header leaves it untouched. The assignment replaces a block still pending, which
// therefore has to be closed first to become a section.
std::expected<void, ParseErrorKind> cara_var_header(BuilderState& state, Toks args) {
  const Token* kind = args.get(0);
  const bool lin = kind != nullptr && kind->is_word("lin");
  if (!lin && !(kind != nullptr && kind->is_word("para"))) {
    return std::unexpected(var_error("expected LIN or PARA after CARA VAR, got " + optional_debug_text(kind)));
  }
  // Index where the bar list starts: 1 after PARA, 2 after LIN and its axis letter.
  std::size_t i = 1;
  std::optional<char32_t> axis;
  if (lin) {
    const Token* a = args.get(1);
    if (a == nullptr || !a->is(TokenKind::Ident)) return std::unexpected(var_error("CARA VAR LIN needs an axis Y or Z"));
    const std::string word = ascii_lower(a->text());
    if (word != "y" && word != "z") {
      return std::unexpected(var_error(text::format("CARA VAR LIN axis must be Y or Z, got '{}'", word)));
    }
    // Stored in lower case, so LIN Y gives 'y'. Having an axis at all is also what marks the block
    // as LIN in the two functions below.
    axis = static_cast<char32_t>(word[0]);
    i = 2;
  }
  if (i >= args.size()) return std::unexpected(var_error("CARA VAR needs a bar list"));
  auto list = read_entity_list(state, args, i, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  if (list->next < args.size()) {
    return std::unexpected(var_error(
        "CARA VAR header carries unexpected tokens after the bar list (OR/MI/EX props go on the following lines)"));
  }
  state.pending_cara_var = PendingCaraVar{.bars = std::move(list->values), .axis = axis};
  return {};
}

// Reads statement[0] unchecked, so the statement must hold at least one token.
bool is_cara_var_station(Toks statement) {
  const Token& t = statement[0];
  return t.is_word("or") || t.is_word("mi") || t.is_word("ex");
}

std::expected<void, ParseErrorKind> cara_var_station(BuilderState& state, Toks statement) {
  // A wrong call order is a programming error, not a deck error, hence the exception instead of a
  // ParseErrorKind.
  if (!state.pending_cara_var) throw std::logic_error("cara_var_station is only called with an open block");
  PendingCaraVar& block = *state.pending_cara_var;
  if (!statement[0].is(TokenKind::Ident)) return std::unexpected(var_error("expected an OR/MI/EX station keyword"));
  model::Props props;
  // Props go into a local first and reach the block at the very end, so a refused row leaves its
  // station unset.
  if (auto ok = read_section_props(state, statement, 1, props); !ok) return ok;
  const std::string word = ascii_lower(statement[0].text());
  std::optional<model::Props>* slot = nullptr;
  if (word == "or") {
    slot = &block.or_;
  } else if (word == "ex") {
    slot = &block.ex;
  } else if (word == "mi") {
    if (block.axis) return std::unexpected(var_error("MI station is only valid for CARA VAR PARA (not VAR LIN)"));
    slot = &block.mi;
  } else {
    return std::unexpected(var_error(text::format("unknown station keyword '{}' (expected OR/MI/EX)", word)));
  }
  if (slot->has_value()) {
    return std::unexpected(var_error(text::format("station {} declared twice in one CARA VAR block", word)));
  }
  *slot = props;
  return {};
}

// With no block pending this succeeds and does nothing, so callers need not test for one first.
std::expected<void, ParseErrorKind> close_cara_var(BuilderState& state) {
  if (!state.pending_cara_var) return {};
  PendingCaraVar block = std::move(*state.pending_cara_var);
  // The block is taken out of the state before the checks, so one with a missing station is
  // dropped along with its error and a second call returns success.
  state.pending_cara_var.reset();
  const char* form = block.axis ? "LIN" : "PARA";
  const std::pair<const std::optional<model::Props>*, const char*> needed[] = {
      {&block.or_, "OR"}, {&block.mi, "MI"}, {&block.ex, "EX"}};
  for (const auto& [slot, name] : needed) {
    // LIN needs OR and EX, PARA needs all three. The MI slot is recognised by its address inside
    // the local block.
    if (block.axis && slot == &block.mi) continue;
    if (!slot->has_value()) {
      return std::unexpected(var_error(text::format("CARA VAR {} is missing its {} station", form, name)));
    }
  }
  // Counted before the id is taken, so a refusal changes neither max_section_id nor the section
  // list.
  if (auto ok = count_model_records(state, "cara var", sizeof(model::Section)); !ok) return ok;
  // One above the highest section id so far: 8 after 7, or 1 when there is none.
  const model::Id id = state.max_section_id ? *state.max_section_id + 1 : 1;
  state.max_section_id = id;
  model::SectionKind kind = block.axis ? model::SectionKind{model::VarLin{*block.or_, *block.ex, *block.axis}}
                                       : model::SectionKind{model::VarPara{*block.or_, *block.mi, *block.ex}};
  state.deck.model.sections.push_back({.id = id, .kind = std::move(kind)});
  // The bars take the new id in place of any section they had; a number that find_bar does not
  // resolve is passed over.
  for (const double v : block.bars) {
    if (model::Bar* bar = find_bar(state, truncate_to_int64(v))) bar->section = id;
  }
  return {};
}

}  // namespace ksn::st1
