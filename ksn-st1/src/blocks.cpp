// FEU, ACIER, PREC and ACCELEROGRAMME blocks of the lenient converter.
#include "ksn/st1/blocks.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "ksn/st1/values.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

// Reads the four kinds of keyword block into the deck, one statement at a time. A header call
// opens a block in its optional slot of the builder state, process_block_line hands later
// statements to the open block, and FIN moves the record to its deck list and empties the slot.
// The line readers dereference their slot untested, so they may run only while it is filled. FEU,
// ACIER and PREC lines skip words they do not know, while an ACCELEROGRAMME line fails on them.
// close_blocks_at_end settles whatever is still open after the last statement.
constexpr double kQuarterPi = 0.7853981633974483;

ParseErrorKind accel_error(std::string detail) {
  return ParseErrorKind::malformed("accelerogramme", std::move(detail));
}

/// Opens `slot` with the header's id in `id` and its title as the block's name.
template <class Block>
std::expected<void, ParseErrorKind> open_titled(const BuilderState& state, Toks args, std::optional<Block>& slot,
                                                DeckId Block::*id) {
  // The block is built in a local and moved into the slot last, so a header that cannot be read
  // leaves the slot as it was.
  auto h = read_block_header(state, args);
  if (!h) return std::unexpected(h.error());
  Block b;
  b.*id = h->id;
  b.name = std::move(h->title);
  slot = std::move(b);
  return {};
}

/// Reads the value after the keyword at `i` into `out`; the index after it.
std::expected<std::size_t, ParseErrorKind> value_after(const BuilderState& state, Toks toks, std::size_t i,
                                                       double& out) {
  // Callers pass the keyword's own index and continue from the returned one; `out` is written only
  // when the read succeeds.
  auto v = read_value(state, toks, i + 1);
  if (!v) return std::unexpected(v.error());
  out = v->first;
  return v->second;
}

// Needs at least one token, since s[0] is read without a size test. Values go straight into the
// open block, so those read before a failing one stay set.
std::expected<void, ParseErrorKind> feu_line(BuilderState& state, Toks s) {
  if (s[0].is_word("fin")) {
    state.deck.feu_defs.push_back(std::move(*state.feu_block));
    state.feu_block.reset();
    return {};
  }
  FeuBlock& b = *state.feu_block;
  for (std::size_t i = 0; i < s.size();) {
    double v = 0.0;
    if (s[i].is_word("temp") || s[i].is_word("duree")) {
      auto next = value_after(state, s, i, v);
      if (!next) return std::unexpected(next.error());
      if (s[i].is_word("temp")) b.temp = v;
      else b.duree = v;
      // Jumps past the value, so that a value is not itself tested as a keyword.
      i = *next;
    } else {
      ++i;
    }
  }
  return {};
}

// Takes keywords in any order and over any number of lines until FIN; the statement must hold at
// least one token.
std::expected<void, ParseErrorKind> acier_line(BuilderState& state, Toks s) {
  if (s[0].is_word("fin")) {
    state.deck.acier_defs.push_back(std::move(*state.acier_block));
    state.acier_block.reset();
    return {};
  }
  AcierBlock& b = *state.acier_block;
  for (std::size_t i = 0; i < s.size();) {
    if (!s[i].is(TokenKind::Ident)) {
      ++i;
      continue;
    }
    const std::string word = ascii_lower(s[i].text());
    // DIAMETRE has no field of its own: it keeps a null target and is recognised by the word test
    // that follows.
    double* target = word == "e" ? &b.e : word == "fyk" ? &b.fyk : word == "section" ? &b.area : nullptr;
    if (target != nullptr || word == "diametre") {
      double v = 0.0;
      auto next = value_after(state, s, i, v);
      if (!next) return std::unexpected(next.error());
      // A SECTION value is stored directly and so replaces an area worked out earlier from a
      // diameter. With the area still zero, DIAMETRE 16 gives 16 x 0.7854 x 16 = 201.06.
      if (target != nullptr) *target = v;
      // A diameter gives the bar area only while no SECTION has.
      else if (b.area == 0.0) b.area = v * kQuarterPi * v;
      i = *next;
      continue;
    }
    if (word == "lamine") {
      // The word after LAMINE is only looked at, not consumed; the next pass skips it as unknown.
      // Anything but FROID, including the end of the line, means hot rolled.
      const Token* next = s.get(i + 1);
      b.kind = next != nullptr && next->is_word("froid") ? "N_cold" : "N_hot";
    }
    ++i;
  }
  return {};
}

// Works in two passes over one index: plain keyword and value pairs up to PRETENSION, then the law
// with its own parameters. Both fill a copy of the block that is stored at the end.
std::expected<void, ParseErrorKind> prec_line(BuilderState& state, Toks s) {
  if (s[0].is_word("fin")) {
    state.deck.prec_defs.push_back(std::move(*state.prec_block));
    state.prec_block.reset();
    return {};
  }
  // The block changes only when the whole line reads.
  PrecRecord b = *state.prec_block;
  // Declared outside the loop because its final value tells the second pass where PRETENSION
  // stands, or that the line has none.
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    if (!s[i].is(TokenKind::Ident)) continue;
    const std::string word = ascii_lower(s[i].text());
    // What follows PRETENSION has its own grammar, so the general keywords stop here.
    if (word == "pretension") break;
    std::optional<double>* target = word == "section"  ? &b.section
                                    : word == "tension" ? &b.tension
                                    : word == "e"       ? &b.e
                                    : word == "rg"      ? &b.rg
                                    : word == "r1000"   ? &b.r1000
                                                        : nullptr;
    if (target == nullptr) continue;
    double v = 0.0;
    auto next = value_after(state, s, i, v);
    if (!next) return std::unexpected(next.error());
    // The cables' force is TENSION x SECTION: a tension that is not > 0 is a sign slip the
    // tendons would carry as a push, or no tension at all.
    if (target == &b.tension && !(v > 0.0)) {
      return std::unexpected(ParseErrorKind::malformed(
          "prec", text::format("PREC {} TENSION {} is {}: the steel's tension is a stress > 0 (its cables' force, "
                               "TENSION x SECTION, reaches the concrete as a compression)",
                               b.id, v, v < 0.0 ? "negative" : "zero")));
    }
    *target = v;
    // One less than the next index, because the loop adds one. With a keyword at 0 and its value
    // at 1, `next` is 2, `i` becomes 1 and the loop goes on at 2.
    i = *next - 1;
  }
  if (i < s.size()) {
    std::size_t j = i + 1;
    bool bilinear = false;
    // The law name is optional: a token that is not a word is left for the loop below, and the law
    // stays as it was.
    if (const Token* law = s.get(j); law != nullptr && law->is(TokenKind::Ident)) {
      b.pretension = ascii_lower(law->text());
      // Any word beginning with "bilin" selects the bilinear form, in which LG_SCEL takes two
      // values instead of one.
      bilinear = b.pretension->size() > 4 && b.pretension->starts_with("bilin");
      ++j;
    }
    while (j < s.size()) {
      double v = 0.0;
      if (s[j].is_word("coef")) {
        auto next = value_after(state, s, j, v);
        if (!next) return std::unexpected(next.error());
        b.coef = v;
        j = *next;
      } else if (s[j].is_word("lg_scel")) {
        auto next = value_after(state, s, j, v);
        if (!next) return std::unexpected(next.error());
        if (bilinear) {
          b.lg1 = v;
          double second = 0.0;
          // value_after reads one past the index it gets, so passing `*next - 1` reads the token
          // at `*next`. With LG_SCEL at 3 and its first value at 4, `next` is 5 and the second
          // value is read at 5.
          auto after = value_after(state, s, *next - 1, second);
          if (!after) return std::unexpected(after.error());
          b.lg_scel = second;
          j = *after;
        } else {
          b.lg_scel = v;
          j = *next;
        }
      } else {
        ++j;
      }
    }
  }
  *state.prec_block = std::move(b);
  return {};
}

// The scheme is set only after its parameters have been read, so a failing line leaves the record
// unchanged.
std::expected<void, ParseErrorKind> methode(const BuilderState& state, Toks s, Accelerogram& rec) {
  auto v = read_value(state, s, 1);
  if (!v) return std::unexpected(v.error());
  // The number is rounded before the comparison, so the choice is made on an integer.
  const std::int64_t n = round_to_int64(v->first);
  if (n == 1) {
    rec.scheme = Accelerogram::Scheme::Average;
  } else if (n == 2) {
    rec.scheme = Accelerogram::Scheme::Linear;
  } else if (n == 3) {
    double alpha = 0.0;
    // ALPHA counts only directly after the method number; without it the HHT scheme gets an alpha
    // of 0.
    if (const Token* t = s.get(v->second); t != nullptr && t->is_word("alpha")) {
      auto a = value_after(state, s, v->second, alpha);
      if (!a) return std::unexpected(a.error());
    }
    rec.scheme = Accelerogram::Scheme::Hht;
    rec.alpha = alpha;
  } else {
    return std::unexpected(accel_error(text::format("METHODE must be 1/2/3, got {}", n)));
  }
  return {};
}

std::expected<void, ParseErrorKind> accelerogramme_line(BuilderState& state, Toks s) {
  const Token* first = s.get(0);
  if (first == nullptr || !first->is(TokenKind::Ident)) {
    return std::unexpected(accel_error("unexpected " + optional_debug_text(first)));
  }
  AccelerogramBlock& b = *state.accelerogram_block;
  if (first->is_word("fin")) {
    state.deck.accelerogram_defs.push_back(std::move(b.record));
    state.accelerogram_block.reset();
    return {};
  }
  const std::string word = ascii_lower(first->text());
  const bool component = word == "ax" || word == "ay" || word == "az";
  // Component rows are samples only once ACCELERATION has been seen. Before that they fall through
  // to the end and are refused as unexpected keywords.
  if (component && b.acceleration) {
    // Starts at zero, so a component the row leaves out is 0. The sample is added only after the
    // whole row has been read: "ax 1 az 3" stores {1, 0, 3}.
    std::array<double, 3> a{};
    for (std::size_t i = 0; i < s.size();) {
      if (!s[i].is(TokenKind::Ident)) return std::unexpected(accel_error("expected ax/ay/az, got " + optional_debug_text(&s[i])));
      double v = 0.0;
      auto next = value_after(state, s, i, v);
      if (!next) return std::unexpected(next.error());
      const std::string name = ascii_lower(s[i].text());
      if (name != "ax" && name != "ay" && name != "az") {
        return std::unexpected(accel_error(text::format("unknown acceleration component '{}'", name)));
      }
      // The name has been checked just above, so its second letter maps x, y, z to 0, 1, 2 and the
      // index stays in range.
      a[static_cast<std::size_t>(name[1] - 'x')] = v;
      i = *next;
    }
    b.record.samples.push_back(a);
    return {};
  }
  double v = 0.0;
  if (word == "methode") return methode(state, s, b.record);
  if (word == "pas_temps" || word == "pond") {
    auto next = value_after(state, s, 0, v);
    if (!next) return std::unexpected(next.error());
    (word == "pond" ? b.record.scale : b.record.dt) = v;
    return {};
  }
  if (word == "acceleration") {
    b.acceleration = true;
    return {};
  }
  if (word == "beta") {
    // An unreadable BETA is ignored, as is a zero one.
    if (auto next = value_after(state, s, 0, v); next && v != 0.0) {
      push_note(state, text::format("ACCELEROGRAMME BETA={} (off-axis local ground-motion frame) is not represented "
                                    "-- the converted time history excites along the global axes.",
                                    v));
    }
    return {};
  }
  // Lines opening with one of these words are accepted and their contents ignored, so they do not
  // trip the unknown keyword error.
  static constexpr std::string_view kAccepted[] = {"reac", "depla", "contr", "press", "contrg", "effort"};
  for (const std::string_view w : kAccepted) {
    if (word == w) return {};
  }
  return std::unexpected(accel_error(text::format("unexpected keyword '{}'", word)));
}

}  // namespace

std::expected<BlockHeader, ParseErrorKind> read_block_header(const BuilderState& state, Toks args) {
  auto id = read_value(state, args, 0);
  if (!id) return std::unexpected(id.error());
  BlockHeader h{round_to_int64(id->first), std::nullopt};
  // The title is optional and must be a quoted string right after the id; any other token there
  // leaves it empty without an error.
  if (const Token* t = args.get(id->second); t != nullptr && t->is(TokenKind::QuotedString)) h.title = t->text();
  return h;
}

std::expected<void, ParseErrorKind> feu_header(BuilderState& state, Toks args) {
  return open_titled(state, args, state.feu_block, &FeuBlock::number);
}

std::expected<void, ParseErrorKind> acier_header(BuilderState& state, Toks args) {
  return open_titled(state, args, state.acier_block, &AcierBlock::number);
}

std::expected<void, ParseErrorKind> prec_header(BuilderState& state, Toks args) {
  return open_titled(state, args, state.prec_block, &PrecRecord::id);
}

// Reads the id alone, with no title, which is why it does not go through open_titled.
std::expected<void, ParseErrorKind> accelerogramme_header(BuilderState& state, Toks args) {
  auto id = read_value(state, args, 0);
  if (!id) return std::unexpected(id.error());
  AccelerogramBlock b;
  b.record.id = round_to_int64(id->first);
  state.accelerogram_block = std::move(b);
  return {};
}

// An empty optional means no block of these kinds is open and the statement has not been used;
// otherwise the inner result is that of the block's own reader.
std::optional<std::expected<void, ParseErrorKind>> process_block_line(BuilderState& state, Toks statement) {
  if (state.accelerogram_block) return accelerogramme_line(state, statement);
  if (state.feu_block) return feu_line(state, statement);
  if (state.acier_block) return acier_line(state, statement);
  if (state.prec_block) return prec_line(state, statement);
  return std::nullopt;
}

// A missing FIN is forgiven for ACCELEROGRAMME and PREC, whose records are stored as they stand,
// while an open FEU or ACIER is discarded. Must run before the deck is moved out of the state.
void close_blocks_at_end(BuilderState& state) {
  if (state.accelerogram_block) {
    state.deck.accelerogram_defs.push_back(std::move(state.accelerogram_block->record));
    state.accelerogram_block.reset();
  }
  if (state.prec_block) {
    state.deck.prec_defs.push_back(std::move(*state.prec_block));
    state.prec_block.reset();
  }
  state.feu_block.reset();
  state.acier_block.reset();
}

}  // namespace ksn::st1
