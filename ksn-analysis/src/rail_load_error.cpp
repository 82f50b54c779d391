// Texts of the rail load refusals.
#include "ksn/analysis/rail_load_error.hpp"

#include "ksn/text/format.hpp"

namespace ksn::analysis {

// Turns the refusal held in the variant into one text that quotes the offending value or
// operation. The branch is chosen at compile time from the stored type. The last branch takes
// every alternative not tested before it and reads its `operation`, so a new alternative without
// that field fails to compile here.
std::string RailLoadError::message() const {
  using text::format;
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        // T must be the decayed type: the visitor receives a const reference, and is_same_v
        // against that would match none of the alternatives.
        if constexpr (std::is_same_v<T, AlphaNotInClassList>) {
          return format(
              "LM71/SW0 classification factor alpha = {} is not one of the EN 1991-2 \u00a76.3.2(3)P values "
              "0.75/0.83/0.91/1.00/1.10/1.21/1.33/1.46 (alpha is required, with no default)",
              e.alpha);
        } else if constexpr (std::is_same_v<T, LengthNotPositive>) {
          return format("length must be > 0 (got {})", e.value);
        } else if constexpr (std::is_same_v<T, HslmBSpanOutOfRange>) {
          return format(
              "HSLM-B is defined for spans 1 m <= L < 7 m (EN 1991-2 Figure 6.14, Table 6.4); got L = {} m - for L "
              ">= 7 m use HSLM-A (hslm_a)",
              e.span);
        } else {
          return format(
              "{}: a model-free HSLM resonance/dynamic sweep cannot define the dynamic system (M, C, K); use the "
              "model-aware time-history sweep hslm_resonance_sweep_dynamic, or static HSLM "
              "placement (hslm_a / hslm_b + pattern_extreme)",
              e.operation);
        }
      },
      value);
}

}  // namespace ksn::analysis
