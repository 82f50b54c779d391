// read_value, DIM and GET.
#include "ksn/st1/values.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ksn/st1/expr.hpp"
#include "ksn/st1/list.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

constexpr std::array<const char*, 6> kDispBuffers = {"$dx", "$dy", "$dz", "$rx", "$ry", "$rz"};
constexpr std::array<const char*, 6> kForceBuffers = {"$n", "$ty", "$tz", "$mx", "$my", "$mz"};
constexpr std::array<const char*, 6> kLoadBuffers = {"$fx", "$fy", "$fz", "$mx", "$my", "$mz"};

/// A buffer write: a name that holds a list or an array is left alone.
void set_buffer(BuilderState& state, const char* name, double value) {
  (void)state.env.set_scalar(name, value);
}

/// Marks every result buffer as holding a value of the unresolved GET `get`, or, with no GET,
/// a resolved one.
void mark_buffers(BuilderState& state, const std::optional<std::string>& get) {
  for (const auto* names : {&kDispBuffers, &kForceBuffers, &kLoadBuffers}) {
    for (const char* name : *names) mark_unresolved(state, name, get);
  }
}

void set_err(BuilderState& state, bool failed) { set_buffer(state, "$err", failed ? 1.0 : 0.0); }


/// The six values of node `id` in state `pos` through `query`, or nothing if one is missing.
template <class Query>
std::optional<std::array<double, 6>> six_values(Query query, std::size_t pos, std::int64_t id) {
  std::array<double, 6> out{};
  for (std::size_t dof = 0; dof < 6; ++dof) {
    const auto v = query(pos, id, dof);
    if (!v) return std::nullopt;
    out[dof] = *v;
  }
  return out;
}

void write_buffers(BuilderState& state, const std::array<const char*, 6>& names,
                   const std::array<double, 6>& values) {
  for (std::size_t i = 0; i < 6; ++i) set_buffer(state, names[i], values[i]);
}

/// Reads the result GET asks for from `set`; false when it is not available.
bool read_result(BuilderState& state, const analysis::Results& set, std::string_view kind,
                 std::size_t pos, std::int64_t id) {
  if (kind == "depla" || kind == "reac") {
    const auto values =
        kind == "depla"
            ? six_values([&](auto p, auto n, auto d) { return set.node_disp(p, n, d); }, pos, id)
            : six_values([&](auto p, auto n, auto d) { return set.reaction(p, n, d); }, pos, id);
    if (!values) return false;
    write_buffers(state, kDispBuffers, *values);
    return true;
  }
  if (kind == "effort") {
    if (pos >= set.cases.size()) return false;
    for (const analysis::BarForces& bar : set.cases[pos].bar_forces) {
      if (bar.bar != id) continue;
      // The internal forces at the origin are the negated end forces the node exerts there.
      std::array<double, 6> internal{};
      for (std::size_t i = 0; i < 6; ++i) internal[i] = -bar.f_local[i];
      write_buffers(state, kForceBuffers, internal);
      return true;
    }
  }
  return false;
}

}  // namespace

std::expected<std::pair<double, std::size_t>, ParseErrorKind> read_value(const BuilderState& state,
                                                                         Toks toks,
                                                                         std::size_t index) {
  if (index >= toks.size()) {
    return std::unexpected(
        ParseErrorKind::malformed("value", "expected a numeric value but the command ended early"));
  }
  const std::size_t end = value_run_end(toks, index);
  // Checked first: the placeholder may itself make the value unreadable (a division by it).
  if (const auto read = unresolved_read(state, toks.range(index, end))) {
    return std::unexpected(unresolved_value_error(*read));
  }
  auto v = eval_expr(toks.range(index, end), state.env);
  if (!v) return std::unexpected(v.error());
  return std::pair{*v, end};
}

namespace {

/// The marked element of array `name` that `toks[k]` reads: the one its index names, or the
/// first marked one when the array is read whole or its index cannot be read.
std::optional<UnresolvedRead> unresolved_element(const BuilderState& state, Toks toks, std::size_t k,
                                                 const std::string& name,
                                                 const std::map<std::size_t, std::string>& marked) {
  const auto read = [&](const auto& element) {
    return UnresolvedRead{text::format("{}({})", name, element.first + 1), element.second};
  };
  if (const Token* open = toks.get(k + 1); open == nullptr || !open->is(TokenKind::LParen)) {
    return read(*marked.begin());
  }
  std::size_t close = k + 1;
  for (int depth = 0; close < toks.size(); ++close) {
    if (toks[close].is(TokenKind::LParen)) ++depth;
    else if (toks[close].is(TokenKind::RParen) && --depth == 0) break;
  }
  const auto index = eval_expr(toks.range(k + 2, std::min(close, toks.size())), state.env);
  if (!index) return read(*marked.begin());
  const std::int64_t position = round_to_int64(*index) - 1;
  if (position < 0) return std::nullopt;
  const auto found = marked.find(static_cast<std::size_t>(position));
  if (found == marked.end()) return std::nullopt;
  return read(*found);
}

}  // namespace

std::optional<UnresolvedRead> unresolved_read(const BuilderState& state, Toks toks) {
  if (state.unresolved_values.empty() && state.unresolved_elements.empty()) return std::nullopt;
  for (std::size_t k = 0; k < toks.size(); ++k) {
    const Token& t = toks[k];
    if (!t.is(TokenKind::Ident)) continue;
    const std::string name(t.text());
    if (const auto found = state.unresolved_values.find(name); found != state.unresolved_values.end()) {
      return UnresolvedRead{found->first, found->second};
    }
    if (const auto array = state.unresolved_elements.find(name); array != state.unresolved_elements.end()) {
      if (auto element = unresolved_element(state, toks, k, name, array->second)) return element;
    }
  }
  return std::nullopt;
}

bool reads_unresolved(const BuilderState& state, Toks toks) { return unresolved_read(state, toks).has_value(); }

void mark_unresolved(BuilderState& state, std::string_view name, std::optional<std::string> get) {
  if (get) state.unresolved_values.insert_or_assign(std::string(name), std::move(*get));
  else if (!state.unresolved_values.empty()) state.unresolved_values.erase(std::string(name));
}

void mark_unresolved_element(BuilderState& state, std::string_view name, std::size_t position,
                             std::optional<std::string> get) {
  if (get) {
    state.unresolved_elements[std::string(name)].insert_or_assign(position, std::move(*get));
    return;
  }
  const auto array = state.unresolved_elements.find(std::string(name));
  if (array == state.unresolved_elements.end()) return;
  array->second.erase(position);
  if (array->second.empty()) state.unresolved_elements.erase(array);
}

ParseErrorKind unresolved_value_error(const UnresolvedRead& read, std::string_view refused) {
  return ParseErrorKind::malformed(
      "value", text::format("{} is taken from {}, which the converter cannot resolve (it does not solve); {} on "
                            "its placeholder 0: write the value, or convert with import_st1, which solves",
                            read.name, read.get, refused));
}

std::expected<std::pair<IdList, std::size_t>, ParseErrorKind> read_resolved_id_list(const BuilderState& state,
                                                                                    Toks toks) {
  std::vector<Toks> read;
  auto list = read_id_list(toks, state.env, &read);
  // Checked first: the placeholder may itself make the list unreadable (a range to 0).
  for (const Toks& value : read) {
    if (const auto unresolved = unresolved_read(state, value)) {
      return std::unexpected(unresolved_value_error(*unresolved, "an id list is not read"));
    }
  }
  if (!list) return std::unexpected(list.error());
  return std::move(*list);
}

std::expected<void, ParseErrorKind> cmd_dim(BuilderState& state, Toks args) {
  std::size_t i = 0;
  while (i < args.size()) {
    const Token& name_token = args[i];
    if (!name_token.is(TokenKind::Ident)) {
      return std::unexpected(ParseErrorKind::malformed(
          "dim", text::format("expected an array name, got {}", optional_debug_text(&name_token))));
    }
    const std::string_view name = name_token.text();
    const Token* open = args.get(i + 1);
    if (open == nullptr || !open->is(TokenKind::LParen)) {
      return std::unexpected(
          ParseErrorKind::malformed("dim", text::format("DIM {} must be followed by `(n)`", name)));
    }
    std::size_t close = i + 1;
    for (int depth = 0; close < args.size(); ++close) {
      if (args[close].is(TokenKind::LParen)) ++depth;
      else if (args[close].is(TokenKind::RParen) && --depth == 0) break;
    }
    if (close >= args.size()) {
      return std::unexpected(
          ParseErrorKind::malformed("dim", text::format("DIM {}: unbalanced `(`", name)));
    }
    if (const auto read = unresolved_read(state, args.range(i + 2, close))) {
      return std::unexpected(unresolved_value_error(*read, "an array is not sized"));
    }
    auto n = eval_expr(args.range(i + 2, close), state.env);
    if (!n) return std::unexpected(n.error());
    if (*n < 1.0) {
      return std::unexpected(ParseErrorKind::malformed(
          "dim", text::format("DIM {}: dimension must be >= 1, got {}", name, *n)));
    }
    const std::int64_t length = round_to_int64(*n);
    if (auto ok = state.env.dim_array(name, static_cast<std::uint64_t>(length)); !ok) {
      return std::unexpected(ok.error());
    }
    // The array is made anew, of zeros that no GET gave.
    if (!state.unresolved_elements.empty()) state.unresolved_elements.erase(std::string(name));
    i = close + 1;
  }
  return {};
}

std::expected<void, ParseErrorKind> cmd_get(BuilderState& state, Toks args) {
  if (args.empty() || !args[0].is(TokenKind::Ident)) {
    return std::unexpected(ParseErrorKind::malformed("get", "expected DEPLA/REAC/EFFORT"));
  }
  if (args.size() < 2 || !args[1].is(TokenKind::Ident)) {
    return std::unexpected(
        ParseErrorKind::malformed("get", "expected an entity (NOEUD/APPUI/BARRE)"));
  }
  const std::string kind = ascii_lower(args[0].text());
  const std::string entity = ascii_lower(args[1].text());
  if (!state.lenient) {
    const bool mismatch = (kind == "depla" && entity != "noeud") ||
                          (kind == "reac" && entity != "appui" && entity != "noeud") ||
                          (kind == "effort" && entity != "barre");
    if (mismatch) {
      return std::unexpected(ParseErrorKind::malformed(
          "get", text::format("entity '{}' does not match kind '{}' (DEPLA\u2192NOEUD, "
                              "REAC\u2192APPUI/NOEUD, EFFORT\u2192BARRE)",
                              entity, kind)));
    }
  }
  auto id_value = read_value(state, args, 2);
  if (!id_value) return std::unexpected(id_value.error());
  const std::int64_t id = round_to_int64(id_value->first);
  std::optional<std::int64_t> case_id;
  if (const Token* t = args.get(id_value->second); t != nullptr && t->is_word("charg")) {
    auto c = read_value(state, args, id_value->second + 1);
    if (!c) return std::unexpected(c.error());
    case_id = round_to_int64(c->first);
  }

  const analysis::Results* set = selected_results(state);
  if (set == nullptr) {
    if (state.lenient) {
      for (const char* name : kDispBuffers) set_buffer(state, name, 0.0);
      for (const char* name : kForceBuffers) set_buffer(state, name, 0.0);
      for (const char* name : kLoadBuffers) set_buffer(state, name, 0.0);
      const std::size_t line = deck_line(state);
      std::string get = text::format("GET {} {} {}", text::ascii_upper(kind), text::ascii_upper(entity), id);
      if (case_id) get += text::format(" CHARG {}", *case_id);
      mark_buffers(state, get + text::format(" at line {}", line));
      push_note(state, kGetNote);
    }
    set_err(state, true);
    return {};
  }
  mark_buffers(state, std::nullopt);
  std::size_t pos = 0;
  if (case_id) {
    // Case ids are stored unsigned; a deck's negative id names the same bit pattern.
    const auto wanted = static_cast<std::uint64_t>(*case_id);
    pos = set->cases.size();
    for (std::size_t k = 0; k < set->cases.size(); ++k) {
      if (set->cases[k].case_id == wanted) {
        pos = k;
        break;
      }
    }
    if (pos == set->cases.size()) {
      set_err(state, true);
      return {};
    }
  }
  set_err(state, !read_result(state, *set, kind, pos, id));
  return {};
}

}  // namespace ksn::st1
