// The `Results` methods that build new records: RESU/LISTER tables, linear combinations and
// min/max envelopes of cases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/resu_table.hpp"
#include "api/results.hpp"
#include "core/extract.hpp"

namespace ksn::py {

/// A combination term as Python gives it: a case position and its coefficient, finite since
/// a NaN or infinite factor leaves no value of the combination a number.
using CaseTermArg = Fields<"case_index, coefficient", std::uint64_t, Finite>;

/// `Results.table(family, case=0, end="origin", nodes=None, bars=None)`.
PyResuTable results_table(const PyResults& self, std::string family, Omittable<std::uint64_t> case_,
                          Omittable<std::string> end, std::optional<std::vector<std::int64_t>> nodes,
                          std::optional<std::vector<std::int64_t>> bars);

/// `Results.combine(terms)`: a new record holding the combination as its only case.
PyResults results_combine(const PyResults& self, std::vector<CaseTermArg> terms);

/// `Results.envelope(combos)`: a new record with the per-component minimum (case 0) and
/// maximum (case 1) over the combinations.
PyResults results_envelope(const PyResults& self, std::vector<std::vector<CaseTermArg>> combos);

}  // namespace ksn::py
