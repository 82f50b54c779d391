// CONTRG coefficient variation along a bar and the abscissae of study sections.

#include "ksn/model/study.hpp"

#include <algorithm>
#include <cmath>

namespace ksn::model {
namespace {

// Evaluates a CONTRG variation at a relative abscissa and turns the abscissae of study sections
// into sorted pairs of distance and fraction of the length. Each job visits a variant: Resolve
// interpolates a station coefficient by coefficient, and RelativeAbscissae brings the three ways
// of giving abscissae to fractions. Numbers beyond an end of the bar are moved to that end and not
// refused.
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// Ascending with every NaN after all numbers: a strict weak order even when NaN
// abscissae are present, so the sort stays well defined. Equal values (0 and -0
// included) keep their input order.
bool before(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

struct Resolve {
  double xi;
  ContrgStation operator()(const ContrgVariation::cte& v) const { return v.station; }
  ContrgStation operator()(const ContrgVariation::lin& v) const {
    const double t = clamp01(xi);
    ContrgStation out{};
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = v.or_[k] + t * (v.ex[k] - v.or_[k]);
    return out;
  }
  ContrgStation operator()(const ContrgVariation::para& v) const {
    const double t = clamp01(xi);
    ContrgStation out{};
    for (std::size_t k = 0; k < out.size(); ++k) {
      const double a = v.or_[k];
      const double m = v.mi[k];
      const double b = v.ex[k];
      // Parabola through a at 0, m at 1/2 and b at 1, on the values themselves and not on their
      // reciprocals. With a = 0, m = 3, b = 4 it is 8t - 4t², which gives 3 at t = 0.5 and 4 at t
      // = 1.
      out[k] = a + (4.0 * m - b - 3.0 * a) * t + (2.0 * a + 2.0 * b - 4.0 * m) * t * t;
    }
    return out;
  }
};

struct RelativeAbscissae {
  double length;
  std::vector<double> operator()(const SectionAbscissa::rel& r) const {
    std::vector<double> xi;
    xi.reserve(r.xi.size());
    for (const double x : r.xi) xi.push_back(clamp01(x));
    return xi;
  }
  std::vector<double> operator()(const SectionAbscissa::abs& a) const {
    std::vector<double> xi;
    xi.reserve(a.s.size());
    // A length that is not above zero puts the section at 0, which avoids the division.
    for (const double s : a.s) xi.push_back(length > 0.0 ? clamp01(s / length) : 0.0);
    return xi;
  }
  std::vector<double> operator()(const SectionAbscissa::divisions& d) const {
    // Zero divisions count as one, which leaves the two ends. Four divisions give five abscissae:
    // 0, 0.25, 0.5, 0.75 and 1.
    const std::uint64_t m = std::max<std::uint64_t>(d.n, 1);
    std::vector<double> xi;
    xi.reserve(m + 1);
    for (std::uint64_t i = 0; i < m; ++i) xi.push_back(static_cast<double>(i) / static_cast<double>(m));
    xi.push_back(1.0);
    return xi;
  }
};

}  // namespace

ContrgStation ContrgVariation::resolve(double xi) const { return std::visit(Resolve{xi}, value); }

std::string_view ContrgVariation::kind() const {
  // Indexed by the position of the alternative in the variant, so the names must stay in the order
  // in which `value` declares its types.
  static constexpr std::string_view names[] = {"cte", "lin", "para"};
  return names[value.index()];
}

std::vector<std::pair<double, double>> StudySpec::abscissae(const SectionAbscissa& abscissa,
                                                            double length) {
  std::vector<double> xi = std::visit(RelativeAbscissae{length}, abscissa.value);
  std::stable_sort(xi.begin(), xi.end(), before);
  std::vector<std::pair<double, double>> out;
  out.reserve(xi.size());
  // The distance is formed from the clamped fraction: 12 on a length of 10 comes out as the pair
  // 10 and 1. Repeated abscissae are all kept.
  for (const double x : xi) out.emplace_back(length * x, x);
  return out;
}

}  // namespace ksn::model
