// Traffic inputs that the load models would take into an ordinary-looking answer: a NaN weight
// or line load that the lane partition passes over, a load block of no length that carries
// nothing, a clearance that lifts or shrinks the exclusion zone, a negative lane width or factor
// that turns a lane's load upward. A body judges them once its own checks have passed and names
// the argument as the caller wrote it; a call without checks of its own declares the domain on
// its parameter instead.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/influence_line.hpp"
#include "core/args.hpp"
#include "core/body_domain.hpp"
#include "core/domain.hpp"
#include "core/error.hpp"

namespace ksn::py {

namespace traffic_domain {
/// A lane width, load or load factor, or a length or weight of a load law: a negative one turns
/// the lane's load upward, relieving every placement, or takes the law outside the lengths and
/// weights it is written for; NaN passes, to come back as a NaN load, and an infinite one as an
/// infinite load or the law's limit.
using NotNegative = domain::NotBelowZero;
/// A load block's length: one that is not > 0 (NaN included) carries nothing, so the block would
/// vanish from the effect; an infinite one spreads its total to no intensity, adding 0.
struct BlockLength {
  static constexpr std::string_view text = "a number > 0";
  static constexpr bool admits(double v) { return v > 0.0; }
};
}  // namespace traffic_domain

/// Raises at the first NaN weight: the lane partition passes a NaN product over, so that lane
/// would drop out of the placement.
void judge_weights(std::string_view callable, const std::optional<std::vector<double>>& weights);

/// Raises at the first block whose length is not > 0 ("{param}[i] length").
void judge_blocks(std::string_view callable, std::string_view param, const std::vector<SegmentArg>& blocks);

}  // namespace ksn::py
