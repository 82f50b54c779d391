// Local frame of a bar: its length and the unit local axes after the roll angle.
#pragma once

#include <expected>

#include "ksn/elements/element_error.hpp"
#include "ksn/elements/matrix.hpp"
#include "ksn/model/records.hpp"

namespace ksn::elements {

/// @brief Length and unit local axes of a bar, in global components.
///
/// x runs from the origin end to the extremity end. Before the roll, z is the part of
/// global +Z normal to x (for a vertical bar y is global +Y and z = x cross y); the roll
/// angle beta then turns y and z about x.
struct BarFrame {
  /// Distance between the two ends, m (between the offset ends of a bar with end offsets).
  double length = 0.0;
  model::Vec3 x;
  model::Vec3 y;
  model::Vec3 z;

  /// @brief Frame of the segment from `p1` to `p2` rolled by `beta`.
  /// @param[in] p1 origin end position
  /// @param[in] p2 extremity end position
  /// @param[in] beta roll angle about x, radians
  /// @return the frame, or `ZeroLength` when |p2 - p1| is at most machine epsilon
  static std::expected<BarFrame, ElementError> make(const model::Vec3& p1,
                                                    const model::Vec3& p2, double beta);

  /// @brief Frame along `axis` (origin end to extremity end) rolled by `beta`.
  /// @return the frame, or `ZeroLength` when |axis| is at most machine epsilon
  static std::expected<BarFrame, ElementError> along(const model::Vec3& axis, double beta);

  /// @brief Frame of a bar between its offset ends (`model::bar_axis`), rolled by its beta.
  /// @param[in] p1, p2 positions of the bar's origin and extremity nodes
  static std::expected<BarFrame, ElementError> of_bar(const model::Vec3& p1,
                                                      const model::Vec3& p2, const model::Bar& bar);

  /// @brief Rotation R whose rows are x, y and z: local components = R global components.
  Mat3 rotation() const;
};

}  // namespace ksn::elements
