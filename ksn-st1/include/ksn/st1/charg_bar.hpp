// CHARG BARRE rows (uniform, concentrated, linear and parabolic bar loads), their clause
// readers and the bar length that turns absolute abscissae into relative ones.
#pragma once

#include <array>
#include <expected>

#include "ksn/model/loads.hpp"
#include "ksn/st1/builder_state.hpp"
#include "ksn/st1/error.hpp"
#include "ksn/st1/toks.hpp"

namespace ksn::st1 {

/// Frame and force components of a UNI or CON clause.
struct BarLoadComponents {
  model::LoadFrame frame = model::LoadFrame::Global;
  double fx = 0.0;
  double fy = 0.0;
  double fz = 0.0;
};

/// The clauses of a LIN load: the range (when XL was given), the start and end vectors, ABS
/// and the frame.
struct LinClauses {
  bool has_xl = false;
  double x1 = 0.0;
  double x2 = 0.0;
  std::array<double, 3> start{};
  std::array<double, 3> end{};
  bool abs = false;
  model::LoadFrame frame = model::LoadFrame::Global;
};

/// The clauses of a PAR load: the vectors at the origin, mid-span and extremity, the frame.
struct ParClauses {
  std::array<double, 3> origin{};
  std::array<double, 3> mid{};
  std::array<double, 3> extremity{};
  model::LoadFrame frame = model::LoadFrame::Global;
};

/// BARRE ids UNI|CON|LIN|PAR clauses: one load per id appended to the open case. `args` are
/// the tokens after BARRE (or a whole BARRE sub-block row).
std::expected<void, ParseErrorKind> charg_barre_line(BuilderState& state, Toks args);

/// FX v, FY v, FZ v and GLO, LOC, PRO in any order (the last frame word wins).
std::expected<BarLoadComponents, ParseErrorKind> read_bar_load_components(const BuilderState& state, Toks args);

std::expected<LinClauses, ParseErrorKind> read_lin_clauses(const BuilderState& state, Toks args);
std::expected<ParClauses, ParseErrorKind> read_par_clauses(const BuilderState& state, Toks args);

/// The distance between the end nodes of the first bar with `id`, as built so far; a missing
/// bar or node fails with `label` ("unknown bar {}", "unknown node {}").
std::expected<double, ParseErrorKind> bar_length(const BuilderState& state, model::Id id, const char* label);

}  // namespace ksn::st1
