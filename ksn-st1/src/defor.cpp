// CHARG DEFOR rows: CON dislocations, UNI and LIN imposed strains.
#include "ksn/st1/defor.hpp"

#include <array>
#include <string>

#include "charg_common.hpp"
#include "entity_list.hpp"
#include "ksn/st1/charg_bar.hpp"
#include "ksn/text/format.hpp"
#include "ksn/util/round_id.hpp"

namespace ksn::st1 {
namespace {

using detail::malformed;
using detail::read_into;

/// The index of a strain word in the order eps_x, kappa_x, kappa_y, kappa_z.
std::optional<std::size_t> strain_word(std::string_view word) {
  // The result indexes a Strain4 directly, so "rz" gives 3. DY and DZ give nothing here, which
  // lets each caller refuse them with its own message.
  if (word == "dx") return 0;
  if (word == "rx") return 1;
  if (word == "ry") return 2;
  if (word == "rz") return 3;
  return std::nullopt;
}

/// Exactly zero (either sign); a NaN is not.
bool all_zero(std::span<const double> values) {
  for (const double v : values) {
    if (!(v == 0.0)) return false;
  }
  return true;
}

/// The identifier at `i` lowered and past the GLO refusal; `subject` names a non-identifier.
std::expected<std::string, ParseErrorKind> clause_word(Toks args, std::size_t i, const char* subject) {
  if (!args[i].is(TokenKind::Ident)) return std::unexpected(malformed(subject, debug_text(args[i])));
  std::string word = ascii_lower(args[i].text());
  if (auto ok = refuse_glo_frame(word); !ok) return std::unexpected(ok.error());
  return word;
}

using Next = std::expected<std::size_t, ParseErrorKind>;

/// Runs `on_word(word, i)` on each clause of `args` in order; it returns the index after its
/// clause.
template <class OnWord>
std::expected<void, ParseErrorKind> for_each_clause(Toks args, const char* subject, OnWord on_word) {
  // The loop has no step of its own: `on_word` must return an index past `i`, or it would not end.
  // With one-token values, "rel xl 0.5 dx 0.01" visits 0, 1 and 3. Empty `args` succeed without a
  // call, and the callers' all-zero checks then refuse the row.
  for (std::size_t i = 0; i < args.size();) {
    auto word = clause_word(args, i, subject);
    if (!word) return std::unexpected(word.error());
    const Next next = on_word(*word, i);
    if (!next) return std::unexpected(next.error());
    i = *next;
  }
  return {};
}

/// REL sets `rel`; ABS (the default, keeping an earlier REL) and LOC (the only frame there
/// is) change nothing. False for any other word.
bool position_word(const std::string& word, bool& rel) {
  if (word == "rel") rel = true;
  return word == "rel" || word == "abs" || word == "loc";
}

// Collects the clauses first, then turns them into loads for each bar. The loads are appended in
// one call after the loop, so an error on a later bar leaves none of this row's loads behind.
std::expected<void, ParseErrorKind> defor_con(BuilderState& state, Toks args, std::span<const double> ids) {
  bool rel = false;
  double xl = 0.0;
  // dx, dy, dz, rx, ry, rz
  std::array<double, 6> c{};
  auto read = for_each_clause(args, "defor", [&](const std::string& word, std::size_t i) -> Next {
    if (position_word(word, rel)) return i + 1;
    if (word == "xl") return read_into(state, args, i + 1, xl);
    // The position of a word here is its slot in `c`, so the two orders must stay the same. A
    // repeated word overwrites its earlier value.
    static constexpr std::array<std::string_view, 6> kWords{"dx", "dy", "dz", "rx", "ry", "rz"};
    std::size_t k = 0;
    while (k < 6 && kWords[k] != word) ++k;
    if (k == 6) return std::unexpected(malformed("defor con", text::format("unknown keyword '{}'", word)));
    return read_into(state, args, i + 1, c[k]);
  });
  if (!read) return read;
  if (all_zero(c)) {
    return std::unexpected(malformed("defor", "CON specifies no jump (need at least one of DX/DY/DZ/RX/RY/RZ)"));
  }
  // Axial jump and rotations go into one load type and the transverse jumps into another, so a row
  // can make one or two loads per bar. With DX and DY both non-zero and 3 bars, `per_bar` is 2 and
  // room is asked for 6 loads.
  const bool dislocation = c[0] != 0.0 || c[3] != 0.0 || c[4] != 0.0 || c[5] != 0.0;
  const bool shear = c[1] != 0.0 || c[2] != 0.0;
  const std::uint64_t per_bar = (dislocation ? 1 : 0) + (shear ? 1 : 0);
  if (auto ok = detail::room_for_loads(state, "defor", per_bar * ids.size()); !ok) return ok;
  std::vector<model::Load> loads;
  for (const double value : ids) {
    const model::Id bar = truncate_to_int64(value);
    double at = xl;
    if (rel) {
      // Written as a negated range test so that a NaN is refused too. REL is already a fraction of
      // the bar, so no length is looked up.
      if (!(xl >= 0.0 && xl <= 1.0)) {
        return std::unexpected(malformed("defor con", text::format("XL {} (REL) must be in [0,1]", xl)));
      }
    } else {
      auto length = bar_length(state, bar, "defor");
      if (!length) return std::unexpected(length.error());
      // The length must be positive because it divides `xl` below. An XL of 2 on a bar of length 5
      // becomes 0.4, and without XL the jump sits at 0, the start of the range.
      if (!(*length > 0.0 && xl >= 0.0 && xl <= *length)) {
        return std::unexpected(malformed(
            "defor con", text::format("XL {} (ABS) must be in [0,{}] for bar {}", xl, *length, value)));
      }
      at = xl / *length;
    }
    // Slots 0, 3, 4 and 5 are DX, RX, RY and RZ, the same order that strain_word uses.
    if (dislocation) loads.push_back(model::Dislocation{bar, at, {c[0], c[3], c[4], c[5]}});
    if (shear) loads.push_back(model::ShearDislocation{bar, at, c[1], c[2]});
  }
  return detail::append_loads(state, "defor", std::move(loads));
}

}  // namespace

// Compares exactly, so the caller must lower the word first, as clause_word does before every
// clause of CON, UNI and LIN.
std::expected<void, ParseErrorKind> refuse_glo_frame(std::string_view lowered_word) {
  if (lowered_word != "glo") return {};
  return std::unexpected(malformed("defor", "GLO frame not supported for imposed deformations (local frame only)"));
}

// Each strain word and XL takes two values, one for each end of the loaded stretch. The stretch is
// stored as fractions of the bar, so an ABS stretch is worked out again for each bar from its own
// length.
std::expected<void, ParseErrorKind> read_imposed_strain_lin(BuilderState& state, Toks args,
                                                            std::span<const double> ids) {
  bool rel = false;
  bool has_xl = false;
  double x1 = 0.0, x2 = 0.0;
  model::Strain4 e1{}, e2{};
  auto read = for_each_clause(args, "defor lin", [&](const std::string& word, std::size_t i) -> Next {
    if (position_word(word, rel)) return i + 1;
    // The word only chooses the two targets, and the shared reads below fill them. "rx 0.001
    // 0.003" sets e1[1] to 0.001 and e2[1] to 0.003.
    double* first = nullptr;
    double* second = nullptr;
    if (word == "xl") {
      has_xl = true;
      first = &x1;
      second = &x2;
    } else if (const auto k = strain_word(word)) {
      first = &e1[*k];
      second = &e2[*k];
    } else if (word == "dy" || word == "dz") {
      return std::unexpected(malformed(
          "defor lin", text::format("{} (transverse shear strain) is not representable in the initial-strain model", word)));
    } else {
      return std::unexpected(malformed("defor lin", text::format("unknown keyword '{}'", word)));
    }
    const Next next = read_into(state, args, i + 1, *first);
    // The second value starts where the first one ended, which read_into reports; a failed first
    // read is returned as it is.
    return next ? read_into(state, args, *next, *second) : next;
  });
  if (!read) return read;
  // One non-zero end is enough, so "dx 0 0.001" is accepted as a strain growing from zero.
  if (all_zero(e1) && all_zero(e2)) {
    return std::unexpected(malformed("defor lin", "LIN specifies no strain (need at least one of DX/RX/RY/RZ)"));
  }
  if (auto ok = detail::room_for_loads(state, "defor lin", ids.size()); !ok) return ok;
  std::vector<model::Load> loads;
  for (const double value : ids) {
    const model::Id bar = truncate_to_int64(value);
    // Without XL the strain covers the whole bar, from 0 to 1.
    double a = 0.0, b = 1.0;
    if (rel) {
      if (has_xl) {
        a = x1;
        b = x2;
      }
    } else {
      // The length is asked for even when there is no XL, so a failed lookup refuses the row in
      // ABS mode but cannot arise in REL mode.
      auto length = bar_length(state, bar, "defor");
      if (!length) return std::unexpected(length.error());
      // The test on the length guards the divisions. XL 1 3 on a bar of length 4 gives the stretch
      // 0.25 to 0.75.
      if (has_xl && *length > 0.0) {
        a = x1 / *length;
        b = x2 / *length;
      }
    }
    loads.push_back(model::ImposedStrainLinear{bar, a, b, e1, e2});
  }
  return detail::append_loads(state, "defor lin", std::move(loads));
}

// One value per word, constant along the bar. There is no position to give, so XL, REL and ABS end
// in the unknown keyword error here, unlike in LIN.
std::expected<void, ParseErrorKind> read_imposed_strain_uni(BuilderState& state, Toks args,
                                                            std::span<const double> ids) {
  model::Strain4 e{};
  auto read = for_each_clause(args, "defor uni", [&](const std::string& word, std::size_t i) -> Next {
    if (const auto k = strain_word(word)) return read_into(state, args, i + 1, e[*k]);
    // LOC names the only frame there is.
    if (word == "loc") return i + 1;
    if (word == "dy" || word == "dz") {
      return std::unexpected(malformed(
          "defor uni",
          text::format("{} (uniform transverse shear strain) is not representable in the initial-strain model", word)));
    }
    return std::unexpected(malformed("defor uni", text::format("unknown keyword '{}'", word)));
  });
  if (!read) return read;
  if (all_zero(e)) return std::unexpected(malformed("defor uni", "UNI specifies no strain (need DX/RX/RY/RZ)"));
  if (auto ok = detail::room_for_loads(state, "defor uni", ids.size()); !ok) return ok;
  std::vector<model::Load> loads;
  for (const double value : ids) loads.push_back(model::ImposedStrain{truncate_to_int64(value), e[0], e[1], e[2], e[3]});
  return detail::append_loads(state, "defor uni", std::move(loads));
}

// The bar list comes first, and `next` is the index just after it, where the CON/UNI/LIN word must
// stand. What follows that word goes to the chosen reader as its clauses, so their indices start
// again at 0.
std::expected<void, ParseErrorKind> charg_defor_line(BuilderState& state, Toks args) {
  auto list = read_entity_list(state, args, 0, Entities::Bars);
  if (!list) return std::unexpected(list.error());
  const Token* kind = args.get(list->next);
  // A row that stops after its bar list has no token here and gets the same refusal as a non-word.
  if (kind == nullptr || !kind->is(TokenKind::Ident)) return std::unexpected(malformed("defor", "expected CON/UNI/LIN"));
  const std::string word = ascii_lower(kind->text());
  const Toks clauses = args.from(list->next + 1);
  if (word == "con") return defor_con(state, clauses, list->values);
  if (word == "uni") return read_imposed_strain_uni(state, clauses, list->values);
  if (word == "lin") return read_imposed_strain_lin(state, clauses, list->values);
  return std::unexpected(malformed("defor", text::format("expected CON/UNI/LIN, got {}", word)));
}

}  // namespace ksn::st1
