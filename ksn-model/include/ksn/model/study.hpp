// Along-bar evaluators of post-processing: the variation of a CONTRG generalised stress
// between stations, and the abscissae of a study section (ETUDE/SUP/SEUL).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ksn/model/records.hpp"

namespace ksn::model {

/// Weights of N, Ty, Tz, Mx, My, Mz and a constant: [cfn, cfty, cftz, cfmx, cfmy, cfmz, cst].
using ContrgStation = std::array<double, 7>;

/// Along-bar variation of a CONTRG generalised stress.
struct ContrgVariation {
  /// One station, the same all along the bar.
  struct cte { ContrgStation station; };
  /// Linear between the origin and extremity stations.
  struct lin { ContrgStation or_; ContrgStation ex; };
  /// Parabola through the stations at xi = 0, 1/2 and 1 (on the values themselves).
  struct para { ContrgStation or_; ContrgStation mi; ContrgStation ex; };

  std::variant<cte, lin, para> value;

  /// The seven weights at relative abscissa xi (clamped to [0, 1] for lin and para).
  ContrgStation resolve(double xi) const;
  /// Name of the variation: "cte", "lin" or "para".
  std::string_view kind() const;
};

/// How the abscissae of a study section are given.
struct SectionAbscissa {
  /// Relative abscissae xi.
  struct rel { std::vector<double> xi; };
  /// Distances from the origin end, m.
  struct abs { std::vector<double> s; };
  /// Count of equal segments.
  struct divisions { std::uint64_t n; };

  std::variant<rel, abs, divisions> value;
};

/// The most sections one study bar may resolve to: a larger division count would only
/// exhaust memory.
inline constexpr std::uint64_t kMaxStudyDivisions = 10'000'000;

/// True when `abscissa` asks for more divisions than `kMaxStudyDivisions`.
inline bool exceeds_division_limit(const SectionAbscissa& abscissa) {
  const auto* d = std::get_if<SectionAbscissa::divisions>(&abscissa.value);
  return d != nullptr && d->n > kMaxStudyDivisions;
}

/// A study section request on one bar.
struct StudySpec {
  Id bar = 0;
  SectionAbscissa abscissa{};
  std::optional<std::string> name{};

  /// The sections along a bar of the given length as (s_abs, xi) pairs, ascending in xi.
  /// A NaN abscissa is kept and sorts after every number.
  static std::vector<std::pair<double, double>> abscissae(const SectionAbscissa& abscissa,
                                                          double length);
};

}  // namespace ksn::model
