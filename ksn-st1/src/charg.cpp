// CHARG: the load-case header and the rows of an open case. Every row reads its whole line
// before it appends anything, so a refused row leaves the case as it was.
#include "ksn/st1/charg.hpp"

#include <array>
#include <string>

#include "charg_common.hpp"
#include "entity_list.hpp"
#include "ksn/st1/charg_bar.hpp"
#include "ksn/st1/defor.hpp"
#include "ksn/st1/gravity.hpp"
#include "ksn/st1/supports.hpp"
#include "ksn/st1/undefined_refs.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using detail::malformed;
using detail::read_into;

constexpr std::string_view kCableNote =
    "CHARG ... CABLE n TENSION/PERTE (standalone prestress / loss-demo load case) not lowered -- the "
    "prestress effect is applied in the PHASAGE timeline (TENDRE -> tl.prestress); recover individual "
    "losses from the tendon and the loss helpers (friction_force / deferred_loss / ec2_relaxation).";
// Pushed by poids_row in lenient mode, at the moment the global load stands in for the listed
// bars.
constexpr std::string_view kPoidsNote =
    "POIDS PROPRE with a specific bar list globalized -- the IR self-weight is global (every dense bar); "
    "applied once per load case.";

/// Keyword clauses `word value` to the end of the row, into `values` by the index of the
/// word in `words`; the value is read before the word is checked.
template <std::size_t N>
std::expected<void, ParseErrorKind> keyword_clauses(const BuilderState& state, Toks args, std::size_t i,
                                                    const std::array<std::string_view, N>& words,
                                                    std::array<double, N>& values) {
  // Clauses may come in any order, and words not given keep the value the caller put in the array.
  // With the words fx to mz and zeros at the start, "FZ -5 FX 10" gives {10, 0, -5, 0, 0, 0}.
  while (i < args.size()) {
    if (!args[i].is(TokenKind::Ident)) return std::unexpected(malformed("charg", "keyword, got " + debug_text(args[i])));
    double v = 0.0;
    auto next = read_into(state, args, i + 1, v);
    if (!next) return std::unexpected(next.error());
    const std::string word = ascii_lower(args[i].text());
    std::size_t k = 0;
    while (k < N && words[k] != word) ++k;
    if (k == N) return std::unexpected(malformed("charg", text::format("unknown keyword '{}'", word)));
    // A repeated word overwrites its earlier value.
    values[k] = v;
    i = *next;
  }
  return {};
}

/// Up to `N` bare values from `i`; the index after the last one read.
template <std::size_t N>
std::expected<std::size_t, ParseErrorKind> bare_values(const BuilderState& state, Toks args, std::size_t i,
                                                       std::array<double, N>& values) {
  // Stops at N values or at the end of the row, whichever comes first, and leaves the remaining
  // slots as they were. A caller that wants to refuse extra tokens compares the returned index
  // with the row size, as charg_temp_line does.
  for (std::size_t k = 0; k < N && i < args.size(); ++k) {
    auto next = read_into(state, args, i, values[k]);
    if (!next) return std::unexpected(next.error());
    i = *next;
  }
  return i;
}

// Takes the row with its POIDS word still in front, unlike the other row readers, so reading
// starts at index 1, or at 2 when PROPRE follows.
std::expected<void, ParseErrorKind> poids_row(BuilderState& state, Toks row) {
  std::size_t i = 1;
  if (row.size() > 1 && row[1].is_word("propre")) ++i;
  bool specific = false;
  if (i < row.size()) {
    auto list = read_resolved_id_list(state, row.from(i));
    if (!list) return std::unexpected(list.error());
    // No list at all and a TOUT list both count as the whole structure; any other list is
    // specific.
    specific = !list->first.all;
  }
  // Strict mode refuses a specific list because the model's self-weight cannot be limited to some
  // bars. Lenient mode goes on and applies it to the whole structure.
  if (specific && !state.lenient) {
    return std::unexpected(malformed("poids propre",
                                     "a specific bar list is not representable (self-weight is global in the "
                                     "IR); use TOUT or omit the list"));
  }
  // Tested after the list has been read, so a malformed row is reported even when no case is open.
  if (!state.open_case) return {};
  // One self-weight per case: a second POIDS row is accepted but adds neither a load nor a note,
  // otherwise the weight would count twice.
  for (const model::Load& l : state.deck.model.load_cases[*state.open_case].loads) {
    if (std::holds_alternative<model::SelfWeight>(l)) return {};
  }
  if (specific) push_note(state, kPoidsNote);
  // Gravity acts along -y in a plane model and along -z in the others.
  const bool plane = state.deck.model.option == model::AnalysisOption::Plane;
  const model::SelfWeight g =
      plane ? model::SelfWeight{0.0, -kDeckGravity, 0.0} : model::SelfWeight{0.0, 0.0, -kDeckGravity};
  return detail::append_loads(state, "poids propre", {g});
}

// Reads a row that has no keyword of its own according to the sub-block opened earlier. After a
// line holding just BARRE, the rows that follow go to charg_barre_line until another sub-block,
// FIN or a new CHARG header changes the state.
std::expected<void, ParseErrorKind> sub_block_row(BuilderState& state, Toks row) {
  switch (state.charg_sub_block) {
    case ChargSubBlock::Barre:
      return charg_barre_line(state, row);
    case ChargSubBlock::Defor:
      return charg_defor_line(state, row);
    case ChargSubBlock::Temp:
      return charg_temp_line(state, row);
    case ChargSubBlock::None:
      break;
  }
  return std::unexpected(malformed("charg", "unexpected load line " + optional_debug_text(row.get(0))));
}

}  // namespace

namespace detail {

// Checks for room without recording anything; append_loads does the counting. The row readers call
// it before they build their vector, so a list too long for the model is refused before memory is
// spent on its loads. With no open case nothing would be stored, so there is nothing to check.
std::expected<void, ParseErrorKind> room_for_loads(const BuilderState& state, const char* subject,
                                                   std::uint64_t count) {
  if (!state.open_case) return {};
  return check_model_room(state, subject, kLoadBytes, count);
}

// Common last step of the row readers in this document that add to the open case. It filters, then
// counts, then inserts, so an error from keep_load or from the count leaves the case unchanged.
// Without an open case the loads are dropped and the call still succeeds.
std::expected<void, ParseErrorKind> append_loads(BuilderState& state, const char* subject,
                                                 std::vector<model::Load> loads) {
  if (!state.open_case || loads.empty()) return {};
  std::vector<model::Load> kept;
  kept.reserve(loads.size());
  for (model::Load& load : loads) {
    auto keep = keep_load(state, subject, load);
    if (!keep) return std::unexpected(std::move(keep.error()));
    if (*keep) kept.push_back(load);
  }
  loads = std::move(kept);
  // Counts what is left after the filter, so loads that keep_load turned down take up no room.
  if (auto ok = count_model_records(state, subject, kLoadBytes, loads.size()); !ok) return ok;
  auto& target = state.deck.model.load_cases[*state.open_case].loads;
  target.insert(target.end(), loads.begin(), loads.end());
  return {};
}

}  // namespace detail

// Reads the number, then an optional COMB, then an optional quoted name, in that order. A name
// written before COMB leaves COMB unread, and the header is refused.
std::expected<void, ParseErrorKind> cmd_charg(BuilderState& state, Toks args) {
  double number = 0.0;
  auto i = read_into(state, args, 0, number);
  if (!i) return std::unexpected(i.error());
  bool comb = false;
  if (const Token* t = args.get(*i); t != nullptr && t->is_word("comb")) {
    comb = true;
    ++*i;
  }
  std::optional<std::string> name;
  if (const Token* t = args.get(*i); t != nullptr && t->is(TokenKind::QuotedString)) {
    name = t->text();
    ++*i;
  }
  if (*i < args.size()) {
    return std::unexpected(
        malformed("charg", "unexpected tokens after CHARG header: " + optional_debug_text(args.get(*i))));
  }
  // Every reader takes a case by its number, so a second record under one number would be read
  // by some and passed over by others: the deck is refused, naming both records.
  const model::Id id = round_to_int64(number);
  const std::size_t line = deck_line(state);
  if (const auto first = state.index.load_cases.find(id); first != state.index.load_cases.end()) {
    return std::unexpected(malformed(
        "charg", text::format("load case {} is written at line {} and again at line {}; a case number names one "
                              "load case: write its loads in one CHARG block or give the second another number",
                              id, first->second, line)));
  }
  // Counted before the case is stored. The name's size has to be taken here, because the name is
  // moved into the case just below.
  if (auto ok = count_model_records(state, "charg", kLoadCaseBytes + (name ? name->size() : 0)); !ok) return ok;
  auto& cases = state.deck.model.load_cases;
  cases.push_back({.id = id, .name = std::move(name)});
  // The line is kept for the message about a repeated number. The new case is then remembered by
  // its position in the vector, which stays valid when later cases make the vector grow.
  state.index.load_cases.emplace(id, line);
  (comb ? state.comb_case : state.open_case) = cases.size() - 1;
  // A sub-block belongs to the case it was opened in; without the reset, bare rows of the new case
  // would be read as rows of the old sub-block.
  state.charg_sub_block = ChargSubBlock::None;
  return {};
}

// Dispatches on the first word; the row must not be empty. Words not handled here, and rows that
// start with something other than an identifier, end up in sub_block_row.
std::expected<void, ParseErrorKind> charg_row(BuilderState& state, Toks row) {
  if (row[0].is(TokenKind::Ident)) {
    const std::string word = ascii_lower(row[0].text());
    const Toks rest = row.from(1);
    const bool alone = row.size() == 1;
    if (word == "noeud") return charg_noeud_line(state, rest);
    if (word == "appui") return charg_appui_line(state, rest);
    if (word == "barre" || word == "defor" || word == "temp") {
      // Alone on its line, the word opens a sub-block for the rows that follow. With more tokens
      // it is a complete row, read at once, and the current sub-block stays as it is.
      if (alone) {
        state.charg_sub_block = word == "barre"   ? ChargSubBlock::Barre
                                : word == "defor" ? ChargSubBlock::Defor
                                                  : ChargSubBlock::Temp;
        return {};
      }
      if (word == "barre") return charg_barre_line(state, rest);
      if (word == "defor") return charg_defor_line(state, rest);
      return charg_temp_line(state, rest);
    }
    if (word == "poids") return poids_row(state, row);
    // Lenient mode records a note and adds no load. In strict mode the test fails and the row goes
    // on to sub_block_row like any unknown word.
    if (word == "cable" && state.lenient) {
      push_note(state, kCableNote);
      return {};
    }
    // Closes the case and its sub-block together, so that later rows are not read under the old
    // sub-block.
    if (word == "fin") {
      state.open_case.reset();
      state.charg_sub_block = ChargSubBlock::None;
      return {};
    }
  }
  return sub_block_row(state, row);
}

// Gives each listed node a load with the same six components, as FX..MZ clauses or as bare values
// in that order.
std::expected<void, ParseErrorKind> charg_noeud_line(BuilderState& state, Toks args) {
  auto list = read_entity_list(state, args, 0, Entities::Nodes);
  if (!list) return std::unexpected(list.error());
  std::array<double, 6> f{};
  const std::size_t i = list->next;
  // The first token after the list picks the form. "FY -10 MZ 2" gives {0, -10, 0, 0, 0, 2}, and
  // the bare values "0 -10" give {0, -10, 0, 0, 0, 0}.
  if (i < args.size() && args[i].is(TokenKind::Ident)) {
    static constexpr std::array<std::string_view, 6> kWords{"fx", "fy", "fz", "mx", "my", "mz"};
    if (auto ok = keyword_clauses(state, args, i, kWords, f); !ok) return ok;
  } else if (auto end = bare_values(state, args, i, f); !end) {
    return std::unexpected(end.error());
  }
  if (auto ok = detail::room_for_loads(state, "charg", list->values.size()); !ok) return ok;
  std::vector<model::Load> loads;
  for (const double id : list->values) {
    loads.push_back(model::Nodal{truncate_to_int64(id), f[0], f[1], f[2], f[3], f[4], f[5]});
  }
  return detail::append_loads(state, "charg", std::move(loads));
}

std::expected<void, ParseErrorKind> charg_appui_line(BuilderState& state, Toks args) {
  auto list = read_entity_list(state, args, 0, Entities::Nodes);
  if (!list) return std::unexpected(list.error());
  std::size_t i = list->next;
  if (i >= args.size()) {
    return std::unexpected(malformed("charg appui", "expected at least one DX..RZ imposed-displacement component"));
  }
  // A component that is not named stays empty, which differs from an imposed displacement of 0;
  // scale_load keeps that difference too.
  std::array<std::optional<double>, 6> d{};
  while (i < args.size()) {
    if (!args[i].is(TokenKind::Ident)) {
      return std::unexpected(malformed("charg appui", "expected a DX..RZ keyword, got " + optional_debug_text(args.get(i))));
    }
    const auto dof = parse_dof_kw(args[i].text());
    if (!dof) {
      return std::unexpected(malformed(
          "charg appui",
          text::format("unknown component '{}' (expected DX/DY/DZ/RX/RY/RZ)", ascii_lower(args[i].text()))));
    }
    double v = 0.0;
    auto next = read_into(state, args, i + 1, v);
    if (!next) return std::unexpected(next.error());
    // parse_dof_kw returns the slot in d. Naming a component twice keeps the last value.
    d[*dof] = v;
    i = *next;
  }
  if (auto ok = detail::room_for_loads(state, "charg appui", list->values.size()); !ok) return ok;
  std::vector<model::Load> loads;
  for (const double id : list->values) {
    loads.push_back(model::SupportDisp{truncate_to_int64(id), d[0], d[1], d[2], d[3], d[4], d[5]});
  }
  return detail::append_loads(state, "charg appui", std::move(loads));
}

std::expected<void, ParseErrorKind> charg_temp_line(BuilderState& state, Toks args) {
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  std::size_t i = list->next;
  // Skipped before the form is chosen; otherwise UNI would be taken for a clause keyword and
  // refused.
  if (const Token* t = args.get(i); t != nullptr && t->is_word("uni")) ++i;
  std::array<double, 3> v{};
  // As for nodes, an identifier means DT, GY and GZ clauses, and anything else means bare values
  // in that order. A lone 20 gives {20, 0, 0}.
  if (i < args.size() && args[i].is(TokenKind::Ident)) {
    static constexpr std::array<std::string_view, 3> kWords{"dt", "gy", "gz"};
    if (auto ok = keyword_clauses(state, args, i, kWords, v); !ok) return ok;
  } else {
    auto end = bare_values(state, args, i, v);
    if (!end) return std::unexpected(end.error());
    // bare_values stops after three values, so a fourth would go unnoticed without this test.
    if (*end < args.size()) {
      return std::unexpected(malformed(
          "charg", "unexpected tokens after CHARG TEMP <list> <dt> <gy> <gz>: " + optional_debug_text(args.get(*end))));
    }
  }
  if (auto ok = detail::room_for_loads(state, "charg", list->values.size()); !ok) return ok;
  std::vector<model::Load> loads;
  for (const double id : list->values) loads.push_back(model::Thermal{truncate_to_int64(id), v[0], v[1], v[2]});
  return detail::append_loads(state, "charg", std::move(loads));
}

}  // namespace ksn::st1
