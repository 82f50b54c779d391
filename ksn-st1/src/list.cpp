// The id-list reader shared by the ST1 commands.
#include "ksn/st1/list.hpp"

#include <algorithm>
#include <cmath>

#include "ksn/st1/expr.hpp"
#include "ksn/st1/limits.hpp"

namespace ksn::st1 {
namespace {

// A range expands to at most this many steps (one more value).
constexpr double kMaxRangeSteps = 10000000.0;

/// Appends a range a, a + s, ... to b after the checks on its step.
std::expected<void, ListError> expand_range(std::vector<double>& out, double a, double b, double s) {
  if ((b - a) * s < 0.0) return std::unexpected(ListError::Kind::StepAway);
  const double n = (b - a) / s;
  if (!std::isfinite(n) || n > kMaxRangeSteps) return std::unexpected(ListError::Kind::TooManyPoints);
  const double steps = std::round(n);
  if (std::fabs(n - steps) > std::max(std::fabs(n), 1.0) * 1e-9) {
    return std::unexpected(ListError::Kind::StepNotDividing);
  }
  const auto count = static_cast<std::size_t>(steps) + 1;
  if (out.size() + count > kMaxListValues) return std::unexpected(ListError::Kind::TooManyValues);
  // Sized once: a long loop range would otherwise be copied as it doubles.
  if (out.capacity() < out.size() + count) out.reserve(std::max(out.size() + count, 2 * out.capacity()));
  for (std::size_t j = 0; j < count; ++j) out.push_back(static_cast<double>(j) * s + a);
  return {};
}

/// The bound or step that must follow A or PAS at index `i`: a row or a list that ends there, or
/// goes on with a comma, has left the range open, which the user reads better than a comma fault.
std::expected<std::pair<double, std::size_t>, ListError> read_range_part(Toks toks, std::size_t i, const Env& env,
                                                                         ListError::Kind missing) {
  if (const Token* t = toks.get(i); t == nullptr || t->is(TokenKind::Comma)) return std::unexpected(missing);
  return read_list_element(toks, i, env);
}

}  // namespace

std::size_t value_run_end(Toks toks, std::size_t i) {
  std::size_t end = i + 1;
  while (end < toks.size() && !toks[end].is(TokenKind::Comma) && !toks.space_before(end)) ++end;
  return end;
}

std::expected<std::pair<double, std::size_t>, ListError> read_list_element(Toks toks, std::size_t i,
                                                                           const Env& env) {
  if (i >= toks.size()) return std::unexpected(ListError::Kind::EmptyElement);
  const std::size_t end = value_run_end(toks, i);
  auto v = eval_expr(toks.range(i, end), env);
  if (!v) return std::unexpected(v.error());
  return std::pair{*v, end};
}

std::expected<std::pair<IdList, std::size_t>, ListError> read_id_list(Toks toks, const Env& env,
                                                                     std::vector<Toks>* read) {
  // Each run is recorded before it is evaluated, so a caller sees it even when it fails.
  const auto record = [&](std::size_t at) {
    if (read != nullptr && at < toks.size()) read->push_back(toks.range(at, value_run_end(toks, at)));
  };
  if (!toks.empty() && toks[0].is_word("tout")) return std::pair{IdList{true, {}}, std::size_t{1}};
  IdList list;
  std::size_t i = 0;
  for (;;) {
    const Token* t = toks.get(i);
    bool value_item = false;
    if (t != nullptr && t->is_word("vide")) {
      ++i;
    } else if (auto values = t != nullptr && t->is(TokenKind::Ident) ? env.list(t->text()) : std::nullopt) {
      if (list.values.size() + values->size() > kMaxListValues) {
        return std::unexpected(ListError::Kind::TooManyValues);
      }
      list.values.insert(list.values.end(), values->begin(), values->end());
      record(i);
      ++i;
    } else {
      value_item = true;
      record(i);
      auto a = read_list_element(toks, i, env);
      if (!a) return std::unexpected(a.error());
      i = a->second;
      const Token* next = toks.get(i);
      if (next == nullptr || !next->is_word("a")) {
        if (list.values.size() + 1 > kMaxListValues) return std::unexpected(ListError::Kind::TooManyValues);
        list.values.push_back(a->first);
      } else {
        record(i + 1);
        auto b = read_range_part(toks, i + 1, env, ListError::Kind::MissingRangeEnd);
        if (!b) return std::unexpected(b.error());
        i = b->second;
        double step = b->first < a->first ? -1.0 : 1.0;
        if (const Token* pas = toks.get(i); pas != nullptr && pas->is_word("pas")) {
          record(i + 1);
          auto s = read_range_part(toks, i + 1, env, ListError::Kind::MissingStep);
          if (!s) return std::unexpected(s.error());
          i = s->second;
          if (s->first == 0.0) return std::unexpected(ListError::Kind::ZeroStep);
          step = s->first;
        }
        if (auto ok = expand_range(list.values, a->first, b->first, step); !ok) {
          return std::unexpected(ok.error());
        }
      }
    }
    const Token* sep = toks.get(i);
    if (sep == nullptr || !sep->is(TokenKind::Comma)) break;
    ++i;
    // A trailing comma after a value ends the list; after VIDE or a list name it is an
    // empty element, which the next pass reports.
    if (i >= toks.size() && value_item) break;
  }
  env.count_values_made(list.values.size());
  return std::pair{std::move(list), i};
}

std::vector<double> resolve_id_list(const IdList& list, std::span<const std::int64_t> all_ids,
                                    const Env& env) {
  if (!list.all) return list.values;
  env.count_values_made(all_ids.size());
  std::vector<double> out;
  out.reserve(all_ids.size());
  for (const std::int64_t id : all_ids) out.push_back(static_cast<double>(id));
  return out;
}

}  // namespace ksn::st1
