// APPUI and its elastic clause.
#include "ksn/st1/supports.hpp"

#include <string>

#include "entity_list.hpp"
#include "ksn/st1/model_records.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

constexpr std::size_t kDiagonalTerms = 6;
constexpr std::size_t kFullTerms = 21;

// Row-packed term index of each column-packed slot of the lower triangle.
constexpr std::array<std::size_t, kFullTerms> kRowToColumn = {
    0, 1, 3, 6, 10, 15, 2, 4, 7, 11, 16, 5, 8, 12, 17, 9, 13, 18, 14, 19, 20};

const char* el_subject(bool diagonal) { return diagonal ? "appui-el-di" : "appui-el"; }

std::expected<void, ParseErrorKind> write_supports(BuilderState& state,
                                                   const std::vector<model::Id>& nodes,
                                                   const std::array<bool, 6>& blocked,
                                                   const model::SupportKind& kind,
                                                   std::optional<double> rot_alpha) {
  for (const model::Id node : nodes) {
    const model::Support support{.node = node, .blocked = blocked, .kind = kind, .rot_alpha = rot_alpha};
    if (auto ok = write_support(state, "appui", support); !ok) return ok;
  }
  return {};
}

std::expected<void, ParseErrorKind> write_pending(BuilderState& state, const PendingEl& el) {
  return write_supports(state, el.nodes, el.blocked, el_support_kind(el.diagonal, el.terms), el.rot_alpha);
}

bool skipped_word(std::string_view word) {
  return word == "x" || word == "y" || word == "z" || word == "a" || word == "non" ||
         word == "pos" || word == "neg" || word == "pas";
}

}  // namespace

std::optional<std::size_t> parse_dof_kw(std::string_view word) {
  static constexpr std::string_view dofs[] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  for (std::size_t i = 0; i < 6; ++i) {
    if (equals_ascii_nocase(word, dofs[i])) return i;
  }
  return std::nullopt;
}

std::expected<std::vector<double>, ParseErrorKind> read_values_to_end(const BuilderState& state,
                                                                      Toks toks, std::size_t start) {
  std::vector<double> values;
  for (std::size_t i = start; i < toks.size();) {
    auto v = read_value(state, toks, i);
    if (!v) return std::unexpected(v.error());
    values.push_back(v->first);
    i = v->second;
  }
  return values;
}

model::SupportKind el_support_kind(bool diagonal, std::span<const double> terms) {
  if (diagonal) {
    model::ElasticDiag kind;
    for (std::size_t i = 0; i < kDiagonalTerms; ++i) kind.k[i] = terms[i];
    return kind;
  }
  model::ElasticFull kind;
  for (std::size_t slot = 0; slot < kFullTerms; ++slot) kind.k[slot] = terms[kRowToColumn[slot]];
  return kind;
}

std::expected<void, ParseErrorKind> cmd_appui(BuilderState& state, Toks args) {
  if (args.empty()) return {};
  auto head = read_entity_list(state, args, 0, Entities::Nodes);
  if (!head) return std::unexpected(head.error());
  std::vector<double> node_values = std::move(head->values);
  std::array<bool, 6> blocked{};
  std::optional<double> rot_alpha;
  std::optional<std::size_t> el_at;
  for (std::size_t i = head->next; i < args.size();) {
    const Token& t = args[i];
    if (!t.is(TokenKind::Ident)) {
      ++i;
      continue;
    }
    const std::string word = ascii_lower(t.text());
    if (const auto dof = parse_dof_kw(word)) {
      blocked[*dof] = true;
      ++i;
    } else if (word == "el") {
      el_at = i + 1;
      break;
    } else if (word == "rot") {
      auto v = read_value(state, args, i + 1);
      if (!v) return std::unexpected(v.error());
      rot_alpha = v->first;
      i = v->second;
    } else if (word == "decol") {
      return std::unexpected(ParseErrorKind::malformed(
          "appui",
          "DECOL (compression-only / uplift) supports are not wired through the CHARG/PHASAGE "
          "exec path yet; a DECOL clause must not be silently treated as rigid"));
    } else if (word == "noeud") {
      auto nodes = read_entity_list(state, args, i + 1, Entities::Nodes);
      if (!nodes) return std::unexpected(nodes.error());
      node_values = std::move(nodes->values);
      i = nodes->next;
    } else if (skipped_word(word)) {
      ++i;
    } else {
      return std::unexpected(ParseErrorKind::malformed(
          "appui", text::format("unknown clause / DOF keyword '{}'", t.text())));
    }
  }
  std::vector<model::Id> nodes;
  nodes.reserve(node_values.size());
  for (const double v : node_values) nodes.push_back(truncate_to_int64(v));
  if (!el_at) return write_supports(state, nodes, blocked, model::Rigid{}, rot_alpha);

  std::size_t i = *el_at;
  const bool diagonal = i < args.size() && args[i].is_word("di");
  if (diagonal) ++i;
  const std::size_t expected = diagonal ? kDiagonalTerms : kFullTerms;
  auto terms = read_values_to_end(state, args, i);
  if (!terms) return std::unexpected(terms.error());
  if (terms->size() > expected) {
    return std::unexpected(ParseErrorKind::malformed(
        el_subject(diagonal),
        text::format("EL{} expects {} terms (SPATIALE), got {} (PLANE/GRILL reduced EL sets are a "
                     "follow-up)",
                     diagonal ? " DI" : "", expected, terms->size())));
  }
  PendingEl el{.rot_alpha = rot_alpha, .nodes = std::move(nodes), .terms = std::move(*terms),
               .expected = expected, .blocked = blocked, .diagonal = diagonal};
  if (el.terms.size() == expected) return write_pending(state, el);
  state.appui_el = std::move(el);
  return {};
}

std::expected<void, ParseErrorKind> el_continuation(BuilderState& state, Toks line) {
  const Token& first = line[0];
  const bool numeric_start = first.is(TokenKind::Number) || first.is(TokenKind::LParen) ||
                             first.is(TokenKind::Plus) || first.is(TokenKind::Minus);
  if (!numeric_start) {
    return std::unexpected(ParseErrorKind::malformed(
        "appui-el",
        "APPUI ... EL stiffness ended before all terms were given (the row-packed lower "
        "triangle / diagonal must be completed before the next command)"));
  }
  auto values = read_values_to_end(state, line, 0);
  if (!values) return std::unexpected(values.error());
  PendingEl& el = *state.appui_el;
  el.terms.insert(el.terms.end(), values->begin(), values->end());
  if (el.terms.size() < el.expected) return {};
  const PendingEl done = std::move(el);
  state.appui_el.reset();
  if (done.terms.size() > done.expected) {
    return std::unexpected(ParseErrorKind::malformed(
        el_subject(done.diagonal), text::format("EL stiffness has too many terms: expected {}, got {}",
                                                done.expected, done.terms.size())));
  }
  return write_pending(state, done);
}

std::optional<ParseErrorKind> pending_el_at_end(const BuilderState& state) {
  if (!state.appui_el) return std::nullopt;
  return ParseErrorKind::malformed(
      "appui-el", text::format("APPUI ... EL stiffness incomplete at end of deck: expected {} terms, got {}",
                               state.appui_el->expected, state.appui_el->terms.size()));
}

}  // namespace ksn::st1
