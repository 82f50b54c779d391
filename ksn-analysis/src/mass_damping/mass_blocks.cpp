// Line-density laws, the consistent local mass block they give, and nodal mass blocks.
#include "ksn/analysis/mass_blocks.hpp"

#include <cmath>
#include <cstddef>

#include "ksn/elements/gauss_legendre.hpp"
#include "ksn/text/keyword.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

double LineMassLaw::at(double xi) const {
  const auto& [v1, v2, v3] = values;
  switch (kind) {
    case Kind::Uni: return v1;
    case Kind::Lin: return v1 * (1.0 - xi) + v2 * xi;
    case Kind::Parabol: return v1 + (4.0 * v2 - v3 - 3.0 * v1) * xi + 2.0 * (v1 + v3 - 2.0 * v2) * xi * xi;
  }
  return v1;
}

double LineMassLaw::mean() const {
  const auto& [v1, v2, v3] = values;
  switch (kind) {
    case Kind::Uni: return v1;
    case Kind::Lin: return (v2 + v1) * 0.5;
    case Kind::Parabol: return (4.0 * v2 + v1 + v3) / 6.0;
  }
  return v1;
}

double LineMassLaw::first_moment() const {
  const auto& [v1, v2, v3] = values;
  switch (kind) {
    case Kind::Uni: return 0.5 * v1;
    case Kind::Lin: return v1 / 6.0 + v2 / 3.0;
    case Kind::Parabol: return 0.5 * v1 + ((4.0 * v2 - v3 - 3.0 * v1) / 3.0 + 2.0 * (v1 + v3 - 2.0 * v2) * 0.25);
  }
  return v1;
}

std::expected<LineMassLaw, MassBlockError> parse_line_mass_kind(std::string_view keyword,
                                                                std::span<const double> values) {
  const std::string lower = text::ascii_lower(keyword);
  LineMassLaw law;
  std::size_t needed = 0;
  if (lower == "uni") {
    law.kind = LineMassLaw::Kind::Uni;
    needed = 1;
  } else if (lower == "lin") {
    law.kind = LineMassLaw::Kind::Lin;
    needed = 2;
  } else if (lower == "parabol") {
    law.kind = LineMassLaw::Kind::Parabol;
    needed = 3;
  } else {
    return std::unexpected(
        MassBlockError{text::format("unknown line-mass law '{}' (expected uni/lin/parabol)", lower)});
  }
  if (values.size() != needed) {
    return std::unexpected(MassBlockError{
        text::format("line mass '{}' needs {} parameter(s), got {}", keyword, needed, values.size())});
  }
  for (std::size_t i = 0; i < needed; ++i) law.values[i] = values[i];
  return law;
}

namespace {

// Each term is f (H_p H_q), so that the block is symmetric bit for bit.
/// Adds the cubic-Hermite bending block of `law` on the DOFs (translation, rotation) at
/// the origin and at the extremity; `s` is the sign of the rotation's shape functions.
void hermite_line_mass_block(elements::Mat12& m, const LineMassLaw& law, double l, std::array<std::size_t, 4> dofs,
                             double s) {
  for (std::size_t i = 0; i < 6; ++i) {
    const double x = elements::kGauss6Points[i];
    const double f = elements::kGauss6Weights[i] * l * law.at(x);
    const std::array<double, 4> h = {1.0 - 3.0 * x * x + 2.0 * x * x * x, s * l * (x - 2.0 * x * x + x * x * x),
                                     3.0 * x * x - 2.0 * x * x * x, s * l * (x * x * x - x * x)};
    for (std::size_t p = 0; p < 4; ++p) {
      for (std::size_t q = 0; q < 4; ++q) m(dofs[p], dofs[q]) += f * (h[p] * h[q]);
    }
  }
}

}  // namespace

elements::Mat12 consistent_line_mass_matrix(const LineMassLaw& mu, const LineMassLaw& iota, const LineMassLaw& riy,
                                            const LineMassLaw& riz, double l) {
  elements::Mat12 m;
  const std::array<std::pair<const LineMassLaw*, std::size_t>, 4> linear = {
      {{&mu, 0}, {&iota, 3}, {&riy, 4}, {&riz, 5}}};
  for (std::size_t i = 0; i < 6; ++i) {
    const double x = elements::kGauss6Points[i];
    const double r = elements::kGauss6Weights[i] * l;
    const std::array<double, 2> n = {1.0 - x, x};
    for (const auto& [law, dof] : linear) {
      const double f = r * law->at(x);
      for (std::size_t p = 0; p < 2; ++p) {
        for (std::size_t q = 0; q < 2; ++q) m(dof + 6 * p, dof + 6 * q) += f * (n[p] * n[q]);
      }
    }
  }
  hermite_line_mass_block(m, mu, l, {1, 5, 7, 11}, 1.0);
  hermite_line_mass_block(m, mu, l, {2, 4, 8, 10}, -1.0);
  return m;
}

elements::Mat6 eccentric_point_mass_block(double m, const std::array<double, 3>& d, const std::array<double, 3>& j) {
  const auto& [dx, dy, dz] = d;
  const double r2 = dx * dx + dy * dy + dz * dz;
  elements::Mat6 b;
  const auto sym = [&b](std::size_t r, std::size_t c, double v) {
    b(r, c) = v;
    b(c, r) = v;
  };
  for (std::size_t k = 0; k < 3; ++k) {
    b(k, k) = m;
    sym(k, k + 3, -0.0 * m);
  }
  sym(0, 4, m * dz);
  sym(0, 5, -m * dy);
  sym(1, 3, -m * dz);
  sym(1, 5, m * dx);
  sym(2, 3, m * dy);
  sym(2, 4, -m * dx);
  b(3, 3) = m * (r2 - dx * dx) + j[0];
  b(4, 4) = m * (r2 - dy * dy) + j[1];
  b(5, 5) = m * (r2 - dz * dz) + j[2];
  sym(3, 4, -m * dx * dy);
  sym(3, 5, -m * dx * dz);
  sym(4, 5, -m * dy * dz);
  return b;
}

std::expected<elements::Mat6, MassBlockError> nodal_mass_block_from_lower(std::span<const double> terms) {
  if (terms.size() != 6 && terms.size() != 21) {
    return std::unexpected(MassBlockError{text::format(
        "nodal_mass_from_lower: expected 6 (plane) or 21 (spatial) lower-triangle terms, got {}", terms.size())});
  }
  const std::size_t rows = terms.size() == 6 ? 3 : 6;
  elements::Mat6 b;
  std::size_t next = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c <= r; ++c) {
      b(r, c) = terms[next];
      b(c, r) = terms[next];
      ++next;
    }
  }
  return b;
}

std::pair<double, double> line_mass_lumped(const LineMassLaw& law, double l) {
  if (l == 0.0) return {0.0, 0.0};
  const double total = law.mean() * l;
  if (total == 0.0) return {0.0, 0.0};
  const double v = law.first_moment();
  // Extremity share M x_c / l with the centroid x_c = v l^2 / M, in that evaluation order. That
  // share is v l itself, which it is taken as where v l^2 leaves the doubles (a length near
  // 1e300 or 1e-300) while v l does not: the product's overflow would read as an infinitely
  // negative origin mass, its underflow as a centroid at the origin.
  const double vll = v * l * l;
  const bool in_range = std::isfinite(vll) && (vll != 0.0 || v == 0.0);
  const double m_ex = in_range ? (vll / total) / l * total : v * l;
  // An infinite length leaves both masses infinite, not their difference undefined.
  return {std::isfinite(total) ? total - m_ex : (law.mean() - v) * l, m_ex};
}

}  // namespace ksn::analysis
