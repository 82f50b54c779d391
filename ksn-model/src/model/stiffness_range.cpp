// Refusal of a bar whose stiffness terms overflow the range of a double.
#include "stiffness_range.hpp"

#include <cmath>
#include <string>
#include <variant>

#include "ksn/text/format.hpp"

namespace ksn::model {
namespace {

using ksn::text::format;

// Binary exponents of the normal doubles: [2^-1022, 2^1024).
constexpr double kLowest = -1022.0;
constexpr double kHighest = 1024.0;

/// The stations whose properties the element reads (the end and middle stations of a
/// varying section bound the values in between), at most three.
struct Stations {
  Props at[3];
  std::size_t count;
};

Stations stations(const SectionKind& kind) {
  if (const auto* c = std::get_if<Constant>(&kind)) return {{c->props}, 1};
  if (const auto* l = std::get_if<VarLin>(&kind)) return {{l->or_, l->ex}, 2};
  const auto& p = std::get<VarPara>(kind);
  return {{p.or_, p.mi, p.ex}, 3};
}

/// One rigidity of the bar: its modulus (E or G) times one section property.
struct Rigidity {
  const char* modulus;
  double modulus_value;
  const char* property;
  double property_value;
  bool bending;
};

/// The terms a rigidity enters, in the order they are checked: its own value, over the length,
/// and for a bending plane over the cubed length and the squared flexibility.
enum class TermKind { Rigidity, OverLength, OverCube, FlexibilitySquared };

std::string term_name(TermKind kind, const Rigidity& r) {
  const std::string s = format("{}·{}", r.modulus, r.property);
  switch (kind) {
    case TermKind::Rigidity:
      return s;
    case TermKind::OverLength:
      return (r.bending ? "4·" : "") + s + "/L";
    case TermKind::OverCube:
      return "12·" + s + "/L³";
    case TermKind::FlexibilitySquared:
      return "(L/(3·" + s + "))²";
  }
  return s;
}

}  // namespace

std::expected<void, ModelError> check_stiffness_range(const Bar& bar, const Section& section,
                                                      const Material& material, double length) {
  const double e = material.e;
  const double g = e / (2.0 * (1.0 + material.nu));
  const double log_l = std::log2(length);
  const Stations st = stations(section.kind);
  for (std::size_t k = 0; k < st.count; ++k) {
    const Props& p = st.at[k];
    const Rigidity rigidities[] = {{"E", e, "A", p.sx, false},
                                   {"G", g, "J", p.ix, false},
                                   {"E", e, "Iy", p.iy, true},
                                   {"E", e, "Iz", p.iz, true}};
    for (const Rigidity& r : rigidities) {
      if (!(r.property_value > 0.0)) continue;
      // Exponents of the terms, formed from logarithms so that the check itself cannot
      // overflow or underflow. A stiffness term must not overflow; the flexibility of a
      // bending plane must not square to below the normal range, where its inverse, the
      // end-rotation stiffness, overflows. A term that only vanishes (a subnormal modulus) is
      // a weak bar, left to the solve.
      const double log_s = std::log2(r.modulus_value) + std::log2(r.property_value);
      struct Term {
        TermKind kind;
        double log2;
        bool too_far;
      };
      const double log_over_l = log_s - log_l + (r.bending ? 2.0 : 0.0);
      const double log_over_cube = log_s - 3.0 * log_l + std::log2(12.0);
      const double log_flex_squared = 2.0 * (log_l - log_s - std::log2(3.0));
      const Term terms[] = {{TermKind::Rigidity, log_s, log_s >= kHighest},
                            {TermKind::OverLength, log_over_l, log_over_l >= kHighest},
                            {TermKind::OverCube, log_over_cube, r.bending && log_over_cube >= kHighest},
                            {TermKind::FlexibilitySquared, log_flex_squared, r.bending && log_flex_squared < kLowest}};
      for (const Term& t : terms) {
        if (!t.too_far) continue;
        const std::string modulus = r.modulus[0] == 'G'
                                        ? format("G = E/(2(1 + nu)) = {} of material {}", r.modulus_value, bar.material)
                                        : format("E = {} of material {}", r.modulus_value, bar.material);
        // The term as a double would come out: inf, or 0 for the squared flexibility.
        return std::unexpected(ModelError{ModelError::Meaningless{
            format("bar {} stiffness term {} ({}, {} = {} of section {}, L = {})", bar.id, term_name(t.kind, r),
                   modulus, r.property, r.property_value, section.id, length),
            "within the range of a double", std::exp2(t.log2)}});
      }
    }
  }
  return {};
}

}  // namespace ksn::model
