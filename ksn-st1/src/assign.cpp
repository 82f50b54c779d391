// Variable assignments and ECRIRE.
#include "ksn/st1/assign.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

/// The value of `rhs`; when it reads an unresolved GET (`unresolved`) and the placeholder makes it
/// non-finite (a division by it), the placeholder 0 itself, which its mark keeps from being used.
std::expected<double, ExprError> placeholder_or_value(Toks rhs, const Env& env, bool unresolved) {
  auto value = eval_expr(rhs, env);
  if (!value && unresolved && value.error().kind == ExprError::Kind::NonFinite) return 0.0;
  return value;
}

}  // namespace

std::expected<void, ParseErrorKind> assign_statement(BuilderState& state, std::string_view name,
                                                     Toks rhs) {
  if (is_list_assignment(rhs)) {
    std::vector<Toks> read;
    auto list = read_id_list(rhs, state.env, &read);
    std::optional<UnresolvedRead> unresolved;
    for (std::size_t k = 0; k < read.size() && !unresolved; ++k) unresolved = unresolved_read(state, read[k]);
    // A list built on a placeholder may not even read (a range to 0 with its step): it is kept
    // empty then, and every later read of it is refused by the list's mark.
    if (!list && !unresolved) return std::unexpected(list.error());
    std::vector<double> values;
    if (list) {
      std::vector<std::int64_t> node_ids;
      if (list->first.all) {
        node_ids.reserve(state.deck.model.nodes.size());
        for (const auto& node : state.deck.model.nodes) node_ids.push_back(node.id);
      }
      values = resolve_id_list(list->first, node_ids, state.env);
    }
    auto stored = state.env.set_list(name, std::move(values));
    if (!stored) return std::unexpected(stored.error());
    mark_unresolved(state, name, unresolved ? std::optional<std::string>(unresolved->get) : std::nullopt);
    return {};
  }
  const auto read = unresolved_read(state, rhs);
  auto value = placeholder_or_value(rhs, state.env, read.has_value());
  if (!value) return std::unexpected(value.error());
  if (auto stored = state.env.set_scalar(name, *value); !stored) return std::unexpected(stored.error());
  mark_unresolved(state, name, read ? std::optional<std::string>(read->get) : std::nullopt);
  return {};
}

std::expected<void, ParseErrorKind> assign_array_element(BuilderState& state,
                                                         std::string_view name, Toks index,
                                                         Toks rhs) {
  if (const auto read = unresolved_read(state, index)) {
    return std::unexpected(unresolved_value_error(*read, "an array element is not chosen"));
  }
  auto where = eval_expr(index, state.env);
  if (!where) return std::unexpected(where.error());
  const auto read = unresolved_read(state, rhs);
  auto value = placeholder_or_value(rhs, state.env, read.has_value());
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
  mark_unresolved_element(state, name, static_cast<std::size_t>(rounded - 1),
                          read ? std::optional<std::string>(read->get) : std::nullopt);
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
    const bool unresolved = reads_unresolved(state, args.range(i, end));
    auto value = placeholder_or_value(args.range(i, end), state.env, unresolved);
    if (!value) return std::unexpected(value.error());
    add(unresolved ? std::string(kUnresolvedValue) : text::exp_form(*value, 6));
    i = end;
  }
  line += '\n';
  return append_output(state, "ecrire", line);
}

}  // namespace ksn::st1
