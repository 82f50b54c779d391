// Payload of the Python `Results` class: one solved static state record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/instance.hpp"
#include "ksn/analysis/results.hpp"

namespace ksn::py {

/// What a Python `Results` holds: the record, never changed once the instance exists.
struct PyResults {
  analysis::Results record;
};

/// The position of bar id `bar` in the case at position `case_pos`: the case is tested first
/// (ValueError "case {} out of range"), then the case's bars are scanned in stored order and
/// the first match is taken (ValueError "no bar {} in results" when none matches).
std::size_t find_bar_position(const analysis::Results& r, std::int64_t bar, std::uint64_t case_pos);

/// The record of bar id `bar` in the case at position `case_pos`, found by `find_bar_position`.
const analysis::BarForces& find_bar_forces(const analysis::Results& r, std::int64_t bar, std::uint64_t case_pos);

/// `xi` when it is a station on the bar (0 <= xi <= 1); otherwise ValueError naming the argument,
/// since the in-span polynomials would extrapolate past the bar's ends.
double station_on_bar(double xi);

}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyResults, Results)
