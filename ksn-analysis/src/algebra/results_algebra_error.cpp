// Texts of the refusals of linear combinations and min/max envelopes.
#include "ksn/analysis/results_algebra_error.hpp"

#include <type_traits>

#include "ksn/text/format.hpp"

namespace ksn::analysis {

namespace {

std::string not_superposable(const ResultsAlgebraError::NotSuperposable& s) {
  using Kind = ResultsAlgebraError::NotSuperposable::Kind;
  if (s.kind == Kind::Nonlinear) {
    return text::format(
        "case {} holds the results of a nonlinear analysis or of a construction stage, which are "
        "not superposable",
        s.case_pos);
  }
  return text::format(
      "case {} is the {} of an envelope, which is not superposable: combine the load cases "
      "first, then take the envelope of the combinations",
      s.case_pos, s.kind == Kind::EnvelopeMin ? "minimum" : "maximum");
}

}  // namespace

std::string ResultsAlgebraError::message() const {
  const bool combine = operation == Operation::Combine;
  return std::visit(
      [&](const auto& w) -> std::string {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, NotSuperposable>) {
          return (combine ? "combine: " : "envelope: ") + not_superposable(w);
        } else if constexpr (std::is_same_v<W, NonFiniteFactor>) {
          if (combine) {
            return text::format(
                "combine: term {} (counted from 0) has the factor {}; a factor must be a finite "
                "number",
                w.term, w.factor);
          }
          return text::format(
              "envelope: term {} of combination {} (counted from 0) has the factor {}; a factor "
              "must be a finite number",
              w.term, w.combination, w.factor);
        } else if constexpr (std::is_same_v<W, NonFiniteValue>) {
          if (combine) {
            return text::format(
                "combine: the combined {} is {}; a combined value must be a finite number",
                w.quantity, w.value);
          }
          return text::format(
              "envelope: combination {} (counted from 0) gives the {} {}; a combined value must "
              "be a finite number",
              w.combination, w.quantity, w.value);
        } else if (combine) {
          return "combine: a case index is out of range";
        } else {
          return "envelope: a case index is out of range, a source is non-superposable, or no "
                 "combos given";
        }
      },
      why);
}

}  // namespace ksn::analysis
