// Evaluation of the response spectra and the PS-92 site classes (NF P06-013 5.22, 5.23).
#include "ksn/analysis/spectrum.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "ksn/util/overloaded.hpp"

namespace ksn::analysis {

namespace {

constexpr double kTwoThirds = 0.6666666666666666;
constexpr double kFiveThirds = 1.6666666666666667;

/// Sites S0 .. S3 (PS-92 5.22): TB, TC, TD (s), RA, RM.
constexpr std::array<Ps92Site, 4> kSites = {{{0.15, 0.30, 2.67, 1.0, 2.5},
                                            {0.20, 0.40, 3.20, 1.0, 2.5},
                                            {0.30, 0.60, 3.85, 0.9, 2.25},
                                            {0.45, 0.90, 4.44, 0.8, 2.0}}};

/// max(a, b) where a NaN operand gives way to the other one.
double max_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}

double table_value(const std::vector<std::pair<double, double>>& p, double t) {
  if (p.empty()) return 0.0;
  if (p.front().first >= t) return p.front().second;
  if (t >= p.back().first) return p.back().second;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const auto& [t0, a0] = p[k];
    const auto& [t1, a1] = p[k + 1];
    if (t0 <= t && t <= t1) {
      if (std::abs(t1 - t0) < 2.220446049250313e-16) return a0;
      return a0 + (a1 - a0) * ((t - t0) / (t1 - t0));
    }
  }
  return p.back().second;
}

double elastic(const Spectrum::Ec8Elastic& k, double t) {
  if (t <= k.tb) return k.ag * k.s * (1.0 + (t / k.tb) * (2.5 * k.eta - 1.0));
  if (t <= k.tc) return k.ag * k.s * k.eta * 2.5;
  if (t <= k.td) return k.ag * k.s * k.eta * 2.5 * k.tc / t;
  return k.ag * k.s * k.eta * 2.5 * k.tc * k.td / (t * t);
}

double design(const Spectrum::Ec8Design& k, double t) {
  if (t <= k.tb) return k.ag * k.s * (kTwoThirds + (t / k.tb) * (2.5 / k.q - kTwoThirds));
  if (t <= k.tc) return k.ag * k.s * 2.5 / k.q;
  if (t <= k.td) return max_ignoring_nan(k.ag * k.s * (2.5 / k.q) * k.tc / t, k.beta * k.ag);
  return max_ignoring_nan(k.ag * k.s * (2.5 / k.q) * k.tc * k.td / (t * t), k.beta * k.ag);
}

double ps92(const Spectrum::Ps92& k, double t) {
  const double rising = k.ra + (k.rm - k.ra) * t / k.tb;
  if (t <= k.tb) return k.design ? k.ag * max_ignoring_nan(k.rm / k.q, rising) : k.ag * rising;
  if (t <= k.tc) return k.ag * k.rm;
  if (t <= k.td) return k.design ? k.ag * k.rm * std::pow(k.tc / t, kTwoThirds) : k.ag * k.rm * k.tc / t;
  if (k.design) return k.ag * k.rm * std::pow(k.tc / k.td, kTwoThirds) * std::pow(k.td / t, kFiveThirds);
  return k.ag * k.rm * (k.tc / t) * (k.td / t);
}

/// Decodes the code point ending at `end` (exclusive) of UTF-8 text, with its length.
std::pair<char32_t, std::size_t> last_code_point(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
  const auto first = static_cast<unsigned char>(s[start]);
  const std::size_t len = end - start;
  char32_t cp = first;
  if (len == 2) cp = first & 0x1F;
  if (len == 3) cp = first & 0x0F;
  if (len == 4) cp = first & 0x07;
  for (std::size_t i = start + 1; i < end; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return {cp, len};
}

std::pair<char32_t, std::size_t> first_code_point(std::string_view s, std::size_t begin) {
  const auto first = static_cast<unsigned char>(s[begin]);
  const std::size_t len = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
  if (begin + len > s.size()) return {first, 1};
  return last_code_point(s, begin + len);
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

double spectral_acceleration(const Spectrum& spectrum, double t) {
  const double tp = std::isnan(t) || t < 0.0 ? 0.0 : t;
  return std::visit(Overloaded{
                        [t](const Spectrum::Table& k) { return table_value(k.points, t); },
                        [tp](const Spectrum::Ec8Elastic& k) { return elastic(k, tp); },
                        [tp](const Spectrum::Ec8Design& k) { return design(k, tp); },
                        [tp](const Spectrum::Ps92& k) { return ps92(k, tp); },
                    },
                    spectrum.kind);
}

std::optional<Ps92Site> ps92_site_parameters(std::string_view site) {
  std::size_t begin = 0;
  std::size_t end = site.size();
  while (begin < end) {
    const auto [cp, len] = first_code_point(site, begin);
    if (!is_white_space(cp)) break;
    begin += len;
  }
  while (end > begin) {
    const auto [cp, len] = last_code_point(site, end);
    if (!is_white_space(cp)) break;
    end -= len;
  }
  const std::string_view word = site.substr(begin, end - begin);
  if (word.size() != 2 || (word[0] != 's' && word[0] != 'S')) return std::nullopt;
  if (word[1] < '0' || word[1] > '3') return std::nullopt;
  return kSites[static_cast<std::size_t>(word[1] - '0')];
}

}  // namespace ksn::analysis
