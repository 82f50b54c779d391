// The compatibility Γ between local end displacements and basic deformations, and the
// rotation of element matrices to global axes.
#include <cmath>
#include <span>

#include "ksn/fiber/frame.hpp"

namespace ksn::fiber {

namespace {

// Γ (6 × 12, row-major) over (ux, uy, uz, rx, ry, rz) at the origin then the extremity.
std::array<double, 72> compatibility(double length) {
  std::array<double, 72> g{};
  const auto at = [&g](int row, int col) -> double& { return g[row * 12 + col]; };
  at(0, 0) = -1.0;
  at(0, 6) = 1.0;
  at(1, 3) = -1.0;
  at(1, 9) = 1.0;
  for (int row : {2, 3}) {
    at(row, 1) = 1.0 / length;
    at(row, 7) = -1.0 / length;
  }
  at(2, 5) = 1.0;
  at(3, 11) = 1.0;
  for (int row : {4, 5}) {
    at(row, 2) = -1.0 / length;
    at(row, 8) = 1.0 / length;
  }
  at(4, 4) = 1.0;
  at(5, 10) = 1.0;
  return g;
}

}  // namespace

Vec6 basic_deformations(std::span<const double, 12> u_local, double length) {
  const std::array<double, 72> g = compatibility(length);
  Vec6 v{};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 12; ++j) v[i] += g[i * 12 + j] * u_local[j];
  }
  return v;
}

std::array<double, 12> local_end_forces(const Vec6& q, double length) {
  const std::array<double, 72> g = compatibility(length);
  std::array<double, 12> f{};
  for (int j = 0; j < 12; ++j) {
    for (int i = 0; i < 6; ++i) f[j] += g[i * 12 + j] * q[i];
  }
  return f;
}

Mat12x12 basic_to_local_stiffness(const Mat6& k_basic, double length) {
  const std::array<double, 72> g = compatibility(length);
  std::array<double, 72> kg{};  // k_basic·Γ
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 12; ++j) {
      for (int k = 0; k < 6; ++k) kg[i * 12 + j] += k_basic[i * 6 + k] * g[k * 12 + j];
    }
  }
  Mat12x12 out{};
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 12; ++b) {
      for (int i = 0; i < 6; ++i) out[a * 12 + b] += g[i * 12 + a] * kg[i * 12 + b];
    }
  }
  return out;
}

Mat12x12 element_to_global(const std::array<double, 9>& r, const Mat12x12& k_local) {
  // T is block diagonal, so (Tᵀ·K·T) blocks are Rᵀ·K_IJ·R.
  Mat12x12 out{};
  for (int bi = 0; bi < 4; ++bi) {
    for (int bj = 0; bj < 4; ++bj) {
      std::array<double, 9> kr{};  // K_IJ·R
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          for (int k = 0; k < 3; ++k) kr[i * 3 + j] += k_local[(bi * 3 + i) * 12 + bj * 3 + k] * r[k * 3 + j];
        }
      }
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          double sum = 0.0;
          for (int k = 0; k < 3; ++k) sum += r[k * 3 + i] * kr[k * 3 + j];
          out[(bi * 3 + i) * 12 + bj * 3 + j] = sum;
        }
      }
    }
  }
  return out;
}

BasicToGlobal basic_to_global(const std::array<double, 9>& r, double length) {
  const std::array<double, 72> g = compatibility(length);
  BasicToGlobal gt{};
  for (int i = 0; i < 6; ++i) {
    for (int block = 0; block < 4; ++block) {
      for (int j = 0; j < 3; ++j) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) sum += g[i * 12 + block * 3 + k] * r[k * 3 + j];
        gt[i * 12 + block * 3 + j] = sum;
      }
    }
  }
  return gt;
}

Mat12x12 basic_to_global_stiffness(const Mat6& k_basic, const BasicToGlobal& gt) {
  // Γ·T is mostly zeros, so only its nonzeros are multiplied. A skipped product is ±0 and
  // leaves its sum unchanged (a sum begun at +0 never becomes −0), except when the other factor
  // is infinite or NaN: such a factor of k_basic takes the full row, as every product counts.
  std::array<std::array<int, 12>, 6> nonzero{};
  std::array<int, 6> count{};
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 12; ++j) {
      if (gt[k * 12 + j] != 0.0) nonzero[k][count[k]++] = j;
    }
  }
  std::array<double, 72> kg{};  // k_basic·(Γ·T)
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 6; ++k) {
      const double kik = k_basic[i * 6 + k];
      if (std::isfinite(kik)) {
        for (int n = 0; n < count[k]; ++n) kg[i * 12 + nonzero[k][n]] += kik * gt[k * 12 + nonzero[k][n]];
      } else {
        for (int j = 0; j < 12; ++j) kg[i * 12 + j] += kik * gt[k * 12 + j];
      }
    }
  }
  Mat12x12 out{};
  for (int i = 0; i < 6; ++i) {
    for (int n = 0; n < count[i]; ++n) {
      const int a = nonzero[i][n];
      const double ga = gt[i * 12 + a];
      for (int b = 0; b < 12; ++b) out[a * 12 + b] += ga * kg[i * 12 + b];
    }
  }
  return out;
}

}  // namespace ksn::fiber
