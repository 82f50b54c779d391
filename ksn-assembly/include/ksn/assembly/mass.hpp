// The consistent global mass over the free equations, as a dense matrix for the dense
// eigen solvers of the dynamic analyses.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <span>

#include "ksn/assembly/bar_element.hpp"
#include "ksn/assembly/dof_map.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/elements/matrix.hpp"

namespace ksn::assembly {

/// Least number of elements per task of the parallel element-mass loop.
inline constexpr std::size_t kElementMassRun = 32;

/// @brief Consistent mass of one bar in its global node DOFs and support frames.
///
/// Linear axial and torsional terms (polar inertia `ipol`, else iy + iz), cubic-Hermite
/// translations in both bending planes and linear rotary inertia, from the density and
/// the mid-span properties, over the bar's length between its offset ends. A released end
/// rotation is condensed out with the bar's own stiffness condensation (TᵀMT, T the static
/// shape the released rotation takes from the other DOFs; a bed's grip left out, so rigid
/// motions keep the whole mass), so a pinned bar carries the mass of its pinned shapes and puts
/// none on its node's rotation. A static shape, not a dynamic one: fair while the bar's own
/// first pinned frequency lies well above the modes read (mesh a member finer to read its own
/// modes). End offsets
/// carry it to the nodes through their rigid link (EᵀME, as the stiffness); soil has no mass.
elements::Mat12 element_mass(const BarElement& el, const SupportFrames& frames);

/// @brief The `n_free` x `n_free` dense consistent mass (column-major); rows and columns
/// of constrained DOFs are dropped. The element masses are computed on the worker pool
/// and added in element order, so the result does not depend on the thread count.
Eigen::MatrixXd assemble_mass(std::span<const BarElement> elements, const DofMap& dofs,
                              const SupportFrames& frames);

}  // namespace ksn::assembly
