// Variable assignments and ECRIRE.
#include "ksn/st1/assign.hpp"

#include <cstdint>
#include <string>

#include "ksn/st1/expr.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/st1/values.hpp"
#include "ksn/text/number.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

bool is_list_assignment(Toks rhs) {
  int depth = 0;
  for (const Token& t : rhs.tokens()) {
    if (t.is(TokenKind::LParen)) ++depth;
    else if (t.is(TokenKind::RParen)) --depth;
    else if (depth == 0 && (t.is(TokenKind::Comma) || t.is_word("vide") || t.is_word("pas") || t.is_word("a")))
      return true;
  }
  return false;
}

}  // namespace

std::expected<void, ParseErrorKind> assign_statement(BuilderState& state, std::string_view name,
                                                     Toks rhs) {
  if (is_list_assignment(rhs)) {
    auto list = read_id_list(rhs, state.env);
    if (!list) return std::unexpected(list.error());
    std::vector<std::int64_t> node_ids;
    if (list->first.all) {
      node_ids.reserve(state.deck.model.nodes.size());
      for (const auto& node : state.deck.model.nodes) node_ids.push_back(node.id);
    }
    auto stored = state.env.set_list(name, resolve_id_list(list->first, node_ids, state.env));
    if (!stored) return std::unexpected(stored.error());
    mark_unresolved(state, name, std::nullopt);
    return {};
  }
  auto value = eval_expr(rhs, state.env);
  if (!value) return std::unexpected(value.error());
  if (auto stored = state.env.set_scalar(name, *value); !stored) return std::unexpected(stored.error());
  const auto read = unresolved_read(state, rhs);
  mark_unresolved(state, name, read ? std::optional<std::string>(read->get) : std::nullopt);
  return {};
}

std::expected<void, ParseErrorKind> assign_array_element(BuilderState& state,
                                                         std::string_view name, Toks index,
                                                         Toks rhs) {
  auto where = eval_expr(index, state.env);
  if (!where) return std::unexpected(where.error());
  auto value = eval_expr(rhs, state.env);
  if (!value) return std::unexpected(value.error());
  const std::int64_t rounded = round_to_int64(*where);
  if (rounded < 1) {
    ExprError e = ExprError::of(ExprError::Kind::IndexOutOfBounds, std::string(name));
    e.index = rounded;
    const auto array = state.env.array(name);
    e.length = array ? array->size() : 0;
    return std::unexpected(e);
  }
  auto stored = state.env.set_array_element(name, static_cast<std::size_t>(rounded - 1), *value);
  if (!stored) return std::unexpected(stored.error());
  // One element from an unresolved GET leaves the whole array unresolved: elements are not told apart.
  if (const auto read = unresolved_read(state, rhs)) mark_unresolved(state, name, read->get);
  return {};
}

std::expected<void, ParseErrorKind> ecrire_statement(BuilderState& state, Toks args) {
  std::string line;
  const auto add = [&line](std::string_view piece) {
    if (!line.empty()) line += ' ';
    line += piece;
  };
  for (std::size_t i = 0; i < args.size();) {
    if (args[i].is(TokenKind::QuotedString)) {
      add(args[i].text());
      ++i;
      continue;
    }
    // Read as a value is, but a value from an unresolved GET prints as such rather than refuses.
    const std::size_t end = value_run_end(args, i);
    auto value = eval_expr(args.range(i, end), state.env);
    if (!value) return std::unexpected(value.error());
    add(reads_unresolved(state, args.range(i, end)) ? std::string(kUnresolvedValue) : text::exp_form(*value, 6));
    i = end;
  }
  line += '\n';
  return append_output(state, "ecrire", line);
}

}  // namespace ksn::st1
