// What the CHARG row readers share: values read into a variable, ids by truncation, and
// loads appended to the open load case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ksn/model/loads.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"
#include "ksn/st1/values.hpp"

namespace ksn::st1::detail {

inline ParseErrorKind malformed(const char* what, std::string detail) {
  return ParseErrorKind::malformed(what, std::move(detail));
}

/// Reads one value at `i` into `out` and returns the index after it.
inline std::expected<std::size_t, ParseErrorKind> read_into(const BuilderState& state, Toks toks,
                                                            std::size_t i, double& out) {
  auto v = read_value(state, toks, i);
  if (!v) return std::unexpected(v.error());
  out = v->first;
  return v->second;
}

/// Refuses a row that is about to make `count` loads for the open load case when they would
/// pass the run's model limit, before they are built; nothing when no case is open.
std::expected<void, ParseErrorKind> room_for_loads(const BuilderState& state, const char* subject,
                                                   std::uint64_t count);

/// Appends `loads` to the open load case, counted against the run's model limit; nothing
/// when no case is open.
std::expected<void, ParseErrorKind> append_loads(BuilderState& state, const char* subject,
                                                 std::vector<model::Load> loads);

}  // namespace ksn::st1::detail
