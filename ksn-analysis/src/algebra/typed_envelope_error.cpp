// Texts of the refused evaluations of typed node and effort envelopes.
#include <type_traits>

#include "ksn/analysis/typed_envelope.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis {

std::string TypedEnvelopeError::message() const {
  const bool node = family == Family::Node;
  const char* failed = node ? "node envelope evaluation failed" : "effort envelope evaluation failed";
  return std::visit(
      [&](const auto& w) -> std::string {
        using W = std::decay_t<decltype(w)>;
        using Refusal = TypedEnvelopeRefusal;
        if constexpr (std::is_same_v<W, Refusal::NotSuperposable>) {
          return text::format(
              "{}: term {} of envelope {} (counted from 0) names {} {}, whose results are not "
              "superposable (a nonlinear analysis, a construction stage or an envelope): such a "
              "source enters only an \"env\" envelope at cfmin 1",
              failed, w.term, w.envelope, source_kind_keyword(w.kind), w.id);
        } else if constexpr (std::is_same_v<W, Refusal::NonFiniteFactor>) {
          if (w.in_combination) {
            return text::format(
                "{}: term {} of combination {} (counted from 0) has the coefficient {}; a factor "
                "must be a finite number",
                failed, w.term, w.owner, w.factor);
          }
          return text::format(
              "{}: term {} of envelope {} (counted from 0) has {} = {}; a factor must be a finite "
              "number",
              failed, w.term, w.owner, w.which, w.factor);
        } else if (node) {
          return "node envelope evaluation failed (a referenced case id is absent or the "
                 "privileged component is not a displacement/reaction)";
        } else {
          return "effort envelope evaluation failed (a referenced case id is absent or the "
                 "privileged component is not an effort)";
        }
      },
      refusal.why);
}

}  // namespace ksn::analysis
