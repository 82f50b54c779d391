// Refusal of a bar whose stiffness terms overflow the range of a double.
#include "stiffness_range.hpp"

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "ksn/text/format.hpp"

namespace ksn::model {
namespace {

using ksn::text::format;

// Binary exponents of the normal doubles: [2^-1022, 2^1024).
constexpr double kLowest = -1022.0;
constexpr double kHighest = 1024.0;

/// The stations whose properties the element reads (the end and middle stations of a
/// varying section bound the values in between).
std::vector<Props> stations(const SectionKind& kind) {
  if (const auto* c = std::get_if<Constant>(&kind)) return {c->props};
  if (const auto* l = std::get_if<VarLin>(&kind)) return {l->or_, l->ex};
  const auto& p = std::get<VarPara>(kind);
  return {p.or_, p.mi, p.ex};
}

/// One rigidity of the bar: its modulus (E or G) times one section property.
struct Rigidity {
  const char* modulus;
  double modulus_value;
  const char* property;
  double property_value;
  bool bending;
};

}  // namespace

std::expected<void, ModelError> check_stiffness_range(const Bar& bar, const Section& section,
                                                      const Material& material, double length) {
  const double e = material.e;
  const double g = e / (2.0 * (1.0 + material.nu));
  const double log_l = std::log2(length);
  for (const Props& p : stations(section.kind)) {
    const Rigidity rigidities[] = {{"E", e, "A", p.sx, false},
                                   {"G", g, "J", p.ix, false},
                                   {"E", e, "Iy", p.iy, true},
                                   {"E", e, "Iz", p.iz, true}};
    for (const Rigidity& r : rigidities) {
      if (!(r.property_value > 0.0)) continue;
      // Exponents of the terms, formed from logarithms so that the check itself cannot
      // overflow or underflow.
      const double log_s = std::log2(r.modulus_value) + std::log2(r.property_value);
      const std::string s = format("{}·{}", r.modulus, r.property);
      // A stiffness term must not overflow; the flexibility of a bending plane must not square
      // to below the normal range, where its inverse, the end-rotation stiffness, overflows. A
      // term that only vanishes (a subnormal modulus) is a weak bar, left to the solve.
      struct Term {
        std::string name;
        double log2;
        bool too_far;
      };
      const auto stiffness = [](std::string name, double log2) {
        return Term{std::move(name), log2, log2 >= kHighest};
      };
      std::vector<Term> terms{stiffness(s, log_s),
                              stiffness((r.bending ? "4·" : "") + s + "/L", log_s - log_l + (r.bending ? 2.0 : 0.0))};
      if (r.bending) {
        terms.push_back(stiffness("12·" + s + "/L³", log_s - 3.0 * log_l + std::log2(12.0)));
        const double log_flex_squared = 2.0 * (log_l - log_s - std::log2(3.0));
        terms.push_back({"(L/(3·" + s + "))²", log_flex_squared, log_flex_squared < kLowest});
      }
      for (const Term& t : terms) {
        if (!t.too_far) continue;
        const std::string modulus = r.modulus[0] == 'G'
                                        ? format("G = E/(2(1 + nu)) = {} of material {}", r.modulus_value, bar.material)
                                        : format("E = {} of material {}", r.modulus_value, bar.material);
        // The term as a double would come out: inf, or 0 for the squared flexibility.
        return std::unexpected(ModelError{ModelError::Meaningless{
            format("bar {} stiffness term {} ({}, {} = {} of section {}, L = {})", bar.id, t.name, modulus,
                   r.property, r.property_value, section.id, length),
            "within the range of a double", std::exp2(t.log2)}});
      }
    }
  }
  return {};
}

}  // namespace ksn::model
