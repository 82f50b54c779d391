// Whether pressures within the caps of capped bar beds can balance a load case on the motions
// the structure makes without those beds. The clamp acts on each bar's mean pressure and leaves
// the spread within a bar elastic, so where no such pressures exist (a strip that tips over, a
// load beyond the soil's bearing) the spread alone would hold the structure, at rotations that
// grow without bound as the mesh is refined.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "ksn/analysis/prepared_system.hpp"
#include "ksn/analysis/single_case.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/model.hpp"
#include "soil_newton.hpp"

namespace ksn::analysis::nonlinear {

/// A capped bar's bed along the cap's axis.
struct CappedBed {
  /// Positions of the bar's origin and extremity nodes.
  std::size_t nodes[2] = {0, 0};
  /// The bar's local axes (rows) in global axes.
  elements::Mat3 rotation;
  /// The bed's stiffness along the cap's axis alone, in the bar's local axes.
  elements::Mat12 bed;
};

/// The free motions of a structure without its capped beds, and what the beds' pressures do on
/// them.
class CapBalance {
 public:
  /// @param[in] laws the caps' laws, in the order of `beds`
  static CapBalance build(const model::Model& model, const PreparedSystem& sys, std::vector<CappedBed> beds,
                          std::span<const SoilLaw> laws);

  /// Whether pressures within the caps balance the loads of the case solved elastically as
  /// `linear` on those motions (always, when the structure has none).
  bool holds(const SingleCaseSolution& linear) const;

 private:
  CapBalance(const PreparedSystem& sys, std::vector<CappedBed> beds, Eigen::MatrixXd motions, Eigen::MatrixXd work,
             std::vector<double> lo, std::vector<double> hi)
      : sys_(&sys),
        beds_(std::move(beds)),
        motions_(std::move(motions)),
        work_(std::move(work)),
        lo_(std::move(lo)),
        hi_(std::move(hi)) {}

  const PreparedSystem* sys_;
  std::vector<CappedBed> beds_;
  /// Orthonormal columns on the free equations.
  Eigen::MatrixXd motions_;
  /// Work of a unit pressure of each cap (columns) on each motion (rows).
  Eigen::MatrixXd work_;
  std::vector<double> lo_;
  std::vector<double> hi_;
};

}  // namespace ksn::analysis::nonlinear
