// Stiffness-like test matrices: a grid frame of bar-like blocks with six DOFs per node.
#pragma once

#include <Eigen/Dense>

#include <cstddef>
#include <vector>

#include "ksn/solver/csc_matrix.hpp"

namespace ksn::solver::testing {

/// Triplets of an SPD matrix over a grid of nx x ny x nz nodes, six DOFs per node: each pair
/// of neighbouring nodes is joined by a 12 x 12 block [B -B; -B B] with B symmetric positive
/// definite and different from bar to bar, and the nodes of the bottom layer sit on springs.
/// Blocks are listed element by element, both triangles, like an assembled stiffness.
inline std::vector<Triplet> frame_triplets(std::size_t nx, std::size_t ny, std::size_t nz) {
  std::vector<Triplet> out;
  auto node = [&](std::size_t i, std::size_t j, std::size_t k) { return (k * ny + j) * nx + i; };
  std::size_t bar = 0;
  auto add_bar = [&](std::size_t a, std::size_t b) {
    double blk[6][6];
    for (std::size_t r = 0; r < 6; ++r) {
      for (std::size_t c = 0; c < 6; ++c) {
        const double ur = 1.0 + static_cast<double>((bar + r) % 4);
        const double uc = 1.0 + static_cast<double>((bar + c) % 4);
        blk[r][c] = 0.5 * ur * uc + (r == c ? 10.0 + static_cast<double>((bar * 7 + r) % 11) : 0.0);
      }
    }
    const std::size_t ends[2] = {a, b};
    for (std::size_t ea = 0; ea < 2; ++ea) {
      for (std::size_t r = 0; r < 6; ++r) {
        for (std::size_t eb = 0; eb < 2; ++eb) {
          for (std::size_t c = 0; c < 6; ++c) {
            const double sign = ea == eb ? 1.0 : -1.0;
            out.push_back({6 * ends[ea] + r, 6 * ends[eb] + c, sign * blk[r][c]});
          }
        }
      }
    }
    ++bar;
  };
  for (std::size_t k = 0; k < nz; ++k) {
    for (std::size_t j = 0; j < ny; ++j) {
      for (std::size_t i = 0; i < nx; ++i) {
        if (i + 1 < nx) add_bar(node(i, j, k), node(i + 1, j, k));
        if (j + 1 < ny) add_bar(node(i, j, k), node(i, j + 1, k));
        if (k + 1 < nz) add_bar(node(i, j, k), node(i, j, k + 1));
      }
    }
  }
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      for (std::size_t d = 0; d < 6; ++d) out.push_back({6 * node(i, j, 0) + d, 6 * node(i, j, 0) + d, 100.0});
    }
  }
  return out;
}

inline CscMatrix frame_matrix(std::size_t nx, std::size_t ny, std::size_t nz) {
  return CscMatrix::from_triplets(6 * nx * ny * nz, 6 * nx * ny * nz, frame_triplets(nx, ny, nz)).value();
}

inline Eigen::MatrixXd dense(const CscMatrix& a) {
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(a.nrows()), static_cast<Eigen::Index>(a.ncols()));
  for (std::size_t j = 0; j < a.ncols(); ++j) {
    for (std::size_t p = a.col_ptrs()[j]; p < a.col_ptrs()[j + 1]; ++p) {
      m(static_cast<Eigen::Index>(a.row_indices()[p]), static_cast<Eigen::Index>(j)) = a.values()[p];
    }
  }
  return m;
}

/// The stored position of entry (row, col), which must exist.
inline std::size_t position(const CscMatrix& a, std::size_t row, std::size_t col) {
  for (std::size_t p = a.col_ptrs()[col]; p < a.col_ptrs()[col + 1]; ++p) {
    if (a.row_indices()[p] == row) return p;
  }
  return a.nnz();
}

}  // namespace ksn::solver::testing
