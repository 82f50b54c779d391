// UELM form finding of one earth-anchored suspension span in the global X-Z plane: the
// closed-form funicular predetermination (stage 1) and the segment lengths that put the coupled
// cable equilibrium on its profile (stage 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ksn/analysis/form_finding.hpp"

namespace ksn::analysis {

/// The span and its hangers.
struct UelmStage1Input {
  /// Strictly increasing, inside (x_left, x_right).
  std::vector<double> hanger_x;
  /// Load carried by each hanger, positive downward.
  std::vector<double> hanger_load;
  double x_left = 0.0;
  double z_left = 0.0;
  double x_right = 0.0;
  double z_right = 0.0;
  /// Index of the hanger where the sag is prescribed.
  std::size_t sag_node = 0;
  /// Sag below the end chord at that hanger (> 0).
  double sag = 0.0;
  double ea = 0.0;
  /// Weight per unit length (>= 0), taken per unit horizontal length over the span.
  double w = 0.0;
};

struct UelmStage1Result {
  /// Elevation of each hanger point.
  std::vector<double> node_z;
  /// Unstrained length of each of the n + 1 segments, left to right.
  std::vector<double> segment_l0;
  double h = 0.0;
};

/// The model's cables and nodes along the span.
struct UelmLayout {
  /// One cable element per segment, left to right (n + 1).
  std::vector<std::int64_t> segment_cables;
  /// The interior cable nodes at the hangers, left to right (n).
  std::vector<std::int64_t> cable_nodes;
};

struct UelmResults {
  std::vector<double> segment_l0;
  /// The pass-1 funicular elevations, cable-node order.
  std::vector<double> target_z;
  /// z deviation of each cable node, then the x deviation of the sag node.
  std::vector<double> deviations;
  /// Largest |deviation| after each stage-2 iteration's equilibrium (passes + 1 entries).
  std::vector<double> deviation_trace;
  CableStaticResults state;
  /// Horizontal tension of the first segment in `state`.
  double h = 0.0;
  double target_x = 0.0;
  double max_deviation = 0.0;
  double span_scale = 0.0;
  /// Stage-2 Gauss-Newton iterations.
  std::size_t passes = 0;
};

/// @brief Moment at distance `a` from the left anchor of the simply supported span carrying
/// w per unit length and the hanger loads at the abscissae xs (a load at the cut excluded).
double simple_beam_moment(const UelmStage1Input& input, std::span<const double> xs, double a);

/// @brief Funicular elevations z_A + a (z_B − z_A)/L − M(a)/H (+ the correction) of the nodes
/// at the abscissae `node_x`, for the hanger loads at `xs`.
std::vector<double> cable_profile_ordinates(const UelmStage1Input& input, std::span<const double> xs,
                                            std::span<const double> node_x, double h,
                                            std::span<const double> correction);

/// @brief Stage 1: H from the sag, the funicular elevations and the segment lengths.
std::expected<UelmStage1Result, FormFindingError> uelm_stage1_solve(const UelmStage1Input& input,
                                                                    const CableSolverOptions& element_options);

/// @brief Stage 1, then stage 2: from the stage-1 lengths, the initial-state Gauss-Newton on the
/// segment lengths until the cable nodes' z and the sag node's x meet the stage-1 profile
/// within the tolerance (`options.max_iterations` iterations at most).
std::expected<UelmResults, FormFindingError> solve_uelm(const model::Model& model, const UelmStage1Input& input,
                                                        const UelmLayout& layout, const FormFindingOptions& options);

}  // namespace ksn::analysis
