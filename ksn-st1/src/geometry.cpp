// NOEUD, GENER, BARRE, BETA, ART and EXC: nodes and bars of the deck's model.
#include "ksn/st1/geometry.hpp"

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "entity_list.hpp"
#include "ksn/st1/model_records.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using model::AnalysisOption;
using model::Vec3;

// Turns the arguments of each command into changes of the nodes and bars in BuilderState. The
// commands that take a list share one path: read_entity_list gives the ids and the index after
// them, value_at moves that index over each number, and the ids are then handled in order.
// cmd_gener has no list and computes its ids from a start and an increment. Syntax is checked in
// full before the model is touched, but an id refused halfway leaves the earlier ones changed. The
// analysis option decides whether Z counts. This constant is the largest count GENER accepts.
constexpr std::int64_t kMaxGenerCount = 1000000;

ParseErrorKind malformed(const char* what, std::string detail) {
  return ParseErrorKind::malformed(what, std::move(detail));
}

bool spatial(const BuilderState& state) {
  return state.deck.model.option == AnalysisOption::Spatiale;
}

// These words end a side's coordinates in cmd_exc; a null token, meaning the end of the arguments,
// is not a side.
bool is_side_word(const Token* t) { return t != nullptr && (t->is_word("or") || t->is_word("ex")); }

/// Reads one value at `i` into `out` and returns the index after it.
std::expected<std::size_t, ParseErrorKind> value_at(const BuilderState& state, Toks toks,
                                                    std::size_t i, double& out) {
  auto v = read_value(state, toks, i);
  // On failure `out` keeps its earlier value.
  if (!v) return std::unexpected(v.error());
  out = v->first;
  return v->second;
}

/// The axis (0, 1, 2) of an X, Y or Z word.
std::optional<std::size_t> axis_of(const Token* t) {
  if (t == nullptr) return std::nullopt;
  if (t->is_word("x")) return 0;
  if (t->is_word("y")) return 1;
  if (t->is_word("z")) return 2;
  return std::nullopt;
}

void set_axis(Vec3& v, std::size_t axis, double value) {
  (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

/// Refuses tokens left after a command's last item: "unexpected tokens after {grammar}: {}".
std::expected<void, ParseErrorKind> nothing_left(Toks args, std::size_t i, const char* what,
                                                 const char* grammar) {
  if (i >= args.size()) return {};
  return std::unexpected(malformed(
      what, text::format("unexpected tokens after {}: {}", grammar, optional_debug_text(args.get(i)))));
}

/// Applies `change` to the bar of each id in order; an id without a bar stops the command
/// there, the earlier bars keeping their change.
template <class Change>
std::expected<void, ParseErrorKind> for_each_bar(BuilderState& state, const std::vector<double>& ids,
                                                 const char* what, const char* command, Change change) {
  for (const double value : ids) {
    // List values are doubles and are converted only here; the error quotes the value as it was
    // read.
    model::Bar* bar = find_bar(state, truncate_to_int64(value));
    if (bar == nullptr) {
      return std::unexpected(malformed(
          what, text::format("unknown bar {} (declare it with BARRE/GENER before {})", value, command)));
    }
    change(*bar);
  }
  return {};
}

}  // namespace

bool is_axis_kw(const Token* t) { return axis_of(t).has_value(); }

std::expected<void, ParseErrorKind> cmd_noeud(BuilderState& state, Toks args) {
  // A bare command does nothing, as with BARRE and EXC; BETA and ART refuse it.
  if (args.empty()) return {};
  auto list = read_entity_list(state, args, 0, Entities::Nodes);
  if (!list) return std::unexpected(list.error());
  std::size_t i = list->next;
  // Starts at zero, so an axis that is not named stays 0: `NOEUD 5 X 2` places node 5 at (2, 0,
  // 0).
  Vec3 pos;
  // The first token after the list picks the form: named axes in free order, where a repeated axis
  // keeps its last value, or bare numbers in the order x, y, z.
  if (is_axis_kw(args.get(i))) {
    while (const auto axis = axis_of(args.get(i))) {
      double v = 0.0;
      auto next = value_at(state, args, i + 1, v);
      if (!next) return std::unexpected(next.error());
      // A Z clause is read and dropped where the option has no z.
      if (*axis != 2 || spatial(state)) set_axis(pos, *axis, v);
      i = *next;
    }
  } else {
    // Unlike in EXC, bare coordinates are all required: three in the spatial option, two
    // otherwise.
    const std::size_t count = spatial(state) ? 3 : 2;
    for (std::size_t axis = 0; axis < count; ++axis) {
      double v = 0.0;
      auto next = value_at(state, args, i, v);
      if (!next) return std::unexpected(next.error());
      set_axis(pos, axis, v);
      i = *next;
    }
    // Outside the spatial option a third number is still accepted and dropped, so that rows
    // written with a z can be read. A fourth is refused by nothing_left.
    if (!spatial(state) && i < args.size()) {
      double dropped = 0.0;
      auto next = value_at(state, args, i, dropped);
      if (!next) return std::unexpected(next.error());
      i = *next;
    }
  }
  if (auto ok = nothing_left(args, i, "noeud", "NOEUD <list> <coords>"); !ok) return ok;
  // Every node of the list gets the same position.
  for (const double id : list->values) {
    if (auto ok = set_node(state, "noeud", truncate_to_int64(id), pos); !ok) return ok;
  }
  return {};
}

std::expected<void, ParseErrorKind> cmd_gener(BuilderState& state, Toks args) {
  double count_value = 0.0;
  auto at = value_at(state, args, 0, count_value);
  if (!at) return std::unexpected(at.error());
  const std::int64_t count = round_to_int64(count_value);
  // The test is on the rounded count, while the message quotes the value as read. Zero passes and
  // creates nothing.
  if (count < 0 || count > kMaxGenerCount) {
    return std::unexpected(malformed("gener", text::format("count out of range: {}", count_value)));
  }
  const Token* kind_token = args.get(*at);
  if (kind_token == nullptr || !kind_token->is(TokenKind::Ident)) {
    return std::unexpected(malformed("gener", "expected NOEUD/BARRE"));
  }
  const std::string kind = ascii_lower(kind_token->text());
  // Without an ID clause the entities are numbered 1, 2, 3 and so on.
  std::pair<double, double> id_clause{1.0, 1.0};
  std::map<std::string, std::pair<double, double>> clauses;
  // Each clause is a keyword, a start and an optional increment. For `3 NOEUD ID 10 X 0 2.5`, ID
  // has no increment because X follows, so the ids are 10, 11 and 12, and x is 0, 2.5 and 5.
  for (std::size_t i = *at + 1; i < args.size();) {
    if (!args[i].is(TokenKind::Ident)) {
      return std::unexpected(malformed("gener", "clause keyword, got " + debug_text(args[i])));
    }
    const std::string keyword = ascii_lower(args[i].text());
    double start = 0.0;
    auto next = value_at(state, args, i + 1, start);
    if (!next) return std::unexpected(next.error());
    i = *next;
    const Token* t = args.get(i);
    // A clause word after the start begins the next clause; anything else is read as the
    // increment. So a variable with the name of a clause word cannot begin an increment.
    const bool no_increment =
        t == nullptr || (t->is(TokenKind::Ident) && (is_axis_kw(t) || t->is_word("a") ||
                                                     t->is_word("id") || t->is_word("de")));
    // ID steps by 1 unless told otherwise, since entities need different numbers; the other
    // clauses stay constant.
    double increment = keyword == "id" ? 1.0 : 0.0;
    if (!no_increment) {
      auto after = value_at(state, args, i, increment);
      if (!after) return std::unexpected(after.error());
      i = *after;
    }
    // ID is kept apart because its default is not zero. A repeated keyword replaces the earlier
    // clause, and one that the kind does not use, such as X with BARRE, has no effect.
    if (keyword == "id") id_clause = {start, increment};
    else clauses[keyword] = {start, increment};
  }
  // With a count of 0 any kind word passes, because nothing will be created.
  if (count > 0 && kind != "noeud" && kind != "barre") {
    return std::unexpected(malformed("gener", kind));
  }
  const auto clause = [&clauses](const char* key, double i) {
    auto it = clauses.find(key);
    // A clause that was not given yields 0, so a node without Y lies at y = 0.
    return it == clauses.end() ? 0.0 : it->second.second * i + it->second.first;
  };
  for (std::int64_t k = 0; k < count; ++k) {
    // Each value is computed from the index and not by adding to the previous one, so rounding
    // errors do not pile up over a long run.
    const double i = static_cast<double>(k);
    const model::Id id = round_to_int64(id_clause.second * i + id_clause.first);
    if (kind == "noeud") {
      if (auto ok = set_node(state, "gener", id, {clause("x", i), clause("y", i), clause("z", i)}); !ok) return ok;
    } else if (auto ok = define_bar(state, "gener", id, round_to_int64(clause("de", i)),
                                    round_to_int64(clause("a", i)));
               !ok) {
      return ok;
    }
  }
  return {};
}

std::expected<void, ParseErrorKind> cmd_barre(BuilderState& state, Toks args) {
  if (args.empty()) return {};
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  std::size_t i = list->next;
  // DE and A are optional: `BARRE 1 DE 2 A 3` and `BARRE 1 2 3` give the same bar.
  if (const Token* t = args.get(i); t != nullptr && t->is_word("de")) ++i;
  double j1 = 0.0, j2 = 0.0;
  auto after_j1 = value_at(state, args, i, j1);
  if (!after_j1) return std::unexpected(after_j1.error());
  i = *after_j1;
  if (const Token* t = args.get(i); t != nullptr && t->is_word("a")) ++i;
  auto after_j2 = value_at(state, args, i, j2);
  if (!after_j2) return std::unexpected(after_j2.error());
  i = *after_j2;
  if (auto ok = nothing_left(args, i, "barre", "BARRE <list> [DE] <j1> [A] <j2>"); !ok) return ok;
  // Every bar of the list joins the same two nodes.
  for (const double id : list->values) {
    if (auto ok = define_bar(state, "barre", truncate_to_int64(id), truncate_to_int64(j1),
                             truncate_to_int64(j2));
        !ok) {
      return ok;
    }
  }
  return {};
}

std::expected<void, ParseErrorKind> cmd_beta(BuilderState& state, Toks args) {
  if (args.empty()) return std::unexpected(malformed("beta", "expected a bar list and an angle"));
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  if (list->next >= args.size()) {
    return std::unexpected(malformed("beta", "expected an angle after the bar list"));
  }
  double angle = 0.0;
  auto end = value_at(state, args, list->next, angle);
  if (!end) return std::unexpected(end.error());
  // Leftover tokens are refused before for_each_bar runs, so a malformed row changes no bar.
  if (*end < args.size()) {
    return std::unexpected(malformed("beta", "unexpected tokens after BETA <list> <angle>"));
  }
  return for_each_bar(state, list->values, "beta", "BETA", [angle](model::Bar& bar) { bar.beta = angle; });
}

std::expected<void, ParseErrorKind> cmd_art(BuilderState& state, Toks args) {
  if (args.empty()) {
    return std::unexpected(malformed("art", "expected a bar list and an OR/EX release clause"));
  }
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  // Collects the flags of the whole row before any bar is touched.
  model::EndReleases releases;
  enum class Side { None, Origin, Extremity } side = Side::None;
  bool side_given = false;
  for (std::size_t i = list->next; i < args.size(); ++i) {
    if (!args[i].is(TokenKind::Ident)) {
      return std::unexpected(
          malformed("art", "expected OR/EX/RY/RZ, got " + optional_debug_text(&args[i])));
    }
    const std::string word = ascii_lower(args[i].text());
    if (word == "or" || word == "ex") {
      // The side holds until the next OR or EX: `OR RY RZ EX RZ` sets ry_or, rz_or and rz_ex.
      side = word == "or" ? Side::Origin : Side::Extremity;
      side_given = true;
    } else if (word == "ry" || word == "rz") {
      if (side == Side::None) {
        return std::unexpected(malformed(
            "art", word == "ry" ? "RY must follow an OR/EX side keyword" : "RZ must follow an OR/EX side keyword"));
      }
      const bool origin = side == Side::Origin;
      // Binds to one of the four flags, chosen by axis word and side. Flags are only ever set, so
      // naming one twice changes nothing.
      bool& flag = word == "ry" ? (origin ? releases.ry_or : releases.ry_ex)
                                : (origin ? releases.rz_or : releases.rz_ex);
      flag = true;
    } else {
      return std::unexpected(malformed(
          "art", text::format("unknown ART keyword '{}' (expected OR/EX/RY/RZ)", word)));
    }
  }
  // A side alone is enough: `ART 1 OR` passes and stores releases in which this row has set no
  // flag.
  if (!side_given) {
    return std::unexpected(malformed(
        "art", "ART needs at least one OR/EX side (an empty ART would clear no specific releases)"));
  }
  // Replaces all the releases of the bar, so a second ART on it does not add to the first.
  return for_each_bar(state, list->values, "art", "ART",
                      [&releases](model::Bar& bar) { bar.releases = releases; });
}

std::expected<void, ParseErrorKind> cmd_exc(BuilderState& state, Toks args) {
  if (args.empty()) return {};
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  // Empty means that the side was not named, which differs from a side named with a zero offset.
  std::optional<Vec3> origin, extremity;
  bool any_side = false;
  std::size_t i = list->next;
  while (i < args.size()) {
    const Token& side = args[i];
    if (!side.is(TokenKind::Ident)) {
      return std::unexpected(malformed("exc", "expected OR/EX, got " + optional_debug_text(&side)));
    }
    if (!is_side_word(&side)) {
      return std::unexpected(malformed(
          "exc", text::format("unknown EXC keyword '{}' (expected OR/EX)", ascii_lower(side.text()))));
    }
    Vec3 offset;
    ++i;
    const Token* t = args.get(i);
    if (t == nullptr || is_side_word(t)) {
      // No coordinates: the side's offset is zero.
    } else if (is_axis_kw(t)) {
      // Named axes come in free order, up to the next side word or the end of the row.
      while (const Token* k = args.get(i)) {
        if (!k->is(TokenKind::Ident)) {
          return std::unexpected(
              malformed("exc", "expected X/Y/Z or OR/EX, got " + optional_debug_text(k)));
        }
        if (is_side_word(k)) break;
        const auto axis = axis_of(k);
        if (!axis) {
          return std::unexpected(malformed(
              "exc", text::format("unknown EXC coordinate '{}' (expected X/Y/Z)", ascii_lower(k->text()))));
        }
        double v = 0.0;
        auto next = value_at(state, args, i + 1, v);
        if (!next) return std::unexpected(next.error());
        set_axis(offset, *axis, v);
        i = *next;
      }
    } else if (t->is(TokenKind::Ident)) {
      return std::unexpected(malformed(
          "exc", text::format("unexpected EXC token '{}' (expected X/Y/Z, a coordinate, or OR/EX)", t->text())));
    } else {
      const std::size_t count = spatial(state) ? 3 : 2;
      for (std::size_t axis = 0; axis < count; ++axis) {
        // Only the first number is required: `OR 0.1 EX` gives the origin (0.1, 0, 0) and the
        // extremity a zero offset. Outside the spatial option a third number is not read here, so
        // the outer loop refuses it as not being OR or EX.
        if (axis > 0 && (i >= args.size() || is_side_word(args.get(i)))) break;
        double v = 0.0;
        auto next = value_at(state, args, i, v);
        if (!next) return std::unexpected(next.error());
        set_axis(offset, axis, v);
        i = *next;
      }
    }
    // Drops a value given through the Z keyword, which is accepted in every option.
    if (!spatial(state)) offset.z = 0.0;
    (side.is_word("or") ? origin : extremity) = offset;
    any_side = true;
  }
  if (!any_side) {
    return std::unexpected(malformed("exc", "EXC needs at least one OR/EX side with offset coordinates"));
  }
  return for_each_bar(state, list->values, "exc", "EXC", [&](model::Bar& bar) {
    // Both ends are assigned, so a row that names only OR clears an EX offset set by an earlier
    // EXC.
    bar.ecc_or = origin;
    bar.ecc_ex = extremity;
  });
}

}  // namespace ksn::st1
