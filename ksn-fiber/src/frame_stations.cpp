// Integration stations of a fibre element: Gauss-Lobatto-Legendre rules of 1 to 7 points
// (closed forms of the abscissae and weights on [-1, 1]) or one concentrated hinge.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ksn/fiber/frame.hpp"

namespace ksn::fiber {

namespace {

// Abscissae and weights on [-1, 1]; the 1-point rule is the midpoint rule.
std::vector<std::pair<double, double>> lobatto(std::size_t n) {
  // The weights of each rule sum to 2, the length of [-1, 1], and the abscissae are listed in
  // ascending order. A count outside 1 to 6 takes the seven-point rule.
  switch (n) {
    case 1:
      return {{0.0, 2.0}};
    case 2:
      return {{-1.0, 1.0}, {1.0, 1.0}};
    case 3:
      return {{-1.0, 1.0 / 3.0}, {0.0, 4.0 / 3.0}, {1.0, 1.0 / 3.0}};
    case 4: {
      const double t = 1.0 / std::sqrt(5.0);
      return {{-1.0, 1.0 / 6.0}, {-t, 5.0 / 6.0}, {t, 5.0 / 6.0}, {1.0, 1.0 / 6.0}};
    }
    case 5: {
      const double t = std::sqrt(3.0 / 7.0);
      return {{-1.0, 0.1}, {-t, 49.0 / 90.0}, {0.0, 32.0 / 45.0}, {t, 49.0 / 90.0}, {1.0, 0.1}};
    }
    case 6: {
      const double s7 = std::sqrt(7.0);
      const double inner = std::sqrt(1.0 / 3.0 - 2.0 * s7 / 21.0);
      const double outer = std::sqrt(1.0 / 3.0 + 2.0 * s7 / 21.0);
      // The root with the plus sign goes to the inner pair, which weighs more than the outer one.
      // Check of the sum: 2·(w_in + w_out) = 28/15, and the two ends add 2/15, which makes 2.
      const double w_in = (14.0 + s7) / 30.0;
      const double w_out = (14.0 - s7) / 30.0;
      return {{-1.0, 1.0 / 15.0}, {-outer, w_out}, {-inner, w_in}, {inner, w_in}, {outer, w_out}, {1.0, 1.0 / 15.0}};
    }
    default: {
      const double r = 2.0 / 11.0 * std::sqrt(5.0 / 3.0);
      const double inner = std::sqrt(5.0 / 11.0 - r);
      const double outer = std::sqrt(5.0 / 11.0 + r);
      const double s15 = std::sqrt(15.0);
      const double w_in = (124.0 + 7.0 * s15) / 350.0;
      const double w_out = (124.0 - 7.0 * s15) / 350.0;
      return {{-1.0, 1.0 / 21.0}, {-outer, w_out}, {-inner, w_in}, {0.0, 256.0 / 525.0},
              {inner, w_in},      {outer, w_out},  {1.0, 1.0 / 21.0}};
    }
  }
}

}  // namespace

std::vector<Station> integration_stations(const IntegrationRule& rule, double length) {
  std::vector<Station> stations;
  if (const auto* gl = std::get_if<GaussLobatto>(&rule)) {
    // Maps t to a fraction of the length in [0, 1] and scales the weight so that the weights sum
    // to `length`. Three points on a length of 6 give stations at 0, 0.5 and 1 with weights 1, 4
    // and 1.
    for (const auto& [t, w] : lobatto(gl->points)) stations.push_back(Station{(t + 1.0) / 2.0, w / 2.0 * length});
  } else {
    const auto& hinge = std::get<Concentrated>(rule);
    // The hinge length is the weight as it stands: `length` plays no part in this branch.
    stations.push_back(Station{hinge.xi, hinge.hinge_length});
  }
  std::stable_sort(stations.begin(), stations.end(), [](const Station& a, const Station& b) { return a.xi < b.xi; });
  return stations;
}

}  // namespace ksn::fiber
