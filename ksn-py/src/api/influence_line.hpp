// Payload of the Python `InfluenceLine` class, the argument forms of its moving-load methods
// and the step-count check every traffic scan applies.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "core/domain.hpp"
#include "core/fields.hpp"
#include "core/instance.hpp"
#include "ksn/analysis/influence_line.hpp"
#include "ksn/analysis/moving_load.hpp"

namespace ksn::py {

/// What a Python `InfluenceLine` holds: the record, never changed once the instance exists.
struct PyInfluenceLine {
  analysis::InfluenceLine record;
};

/// The Python object of a line swept over `line.load_nodes`; raises ValueError naming the first
/// load node whose x lies below its predecessor's, since every kernel reads x as non-decreasing
/// (equal abscissae, a step, stay accepted).
PyInfluenceLine influence_line_object(analysis::InfluenceLine line);

// A pattern's entries are taken as given: a stretch of no length adds nothing, a non-finite
// entry gives a non-finite effect, as the kernels say.
/// An axle as scripts give it: (offset, load).
using AxleArg = Fields<"offset, load", double, double>;
/// A uniform stretch as scripts give it: (start, length, total).
using SegmentArg = Fields<"start, length, total", double, double, double>;
/// An axle and a stretch as results give them.
using AxleTuple = std::tuple<double, double>;
using SegmentTuple = std::tuple<double, double, double>;

/// The step count of a scan; above the limit raises ValueError with the engine's text.
analysis::ScanSteps scan_steps(std::uint64_t steps);

/// A pattern as scripts see it: (axles, segments).
using PatternTuple = std::tuple<std::vector<AxleTuple>, std::vector<SegmentTuple>>;

/// The two lists of a pattern, in its order.
PatternTuple pattern_tuple(const analysis::ConvoyPattern& pattern);

/// The pattern of the given axles and stretches, in their order.
analysis::ConvoyPattern pattern_of(const std::vector<AxleArg>& axles, const std::vector<SegmentArg>& segments);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyInfluenceLine, InfluenceLine)
