// The refusal of the EN 1991-2 railway load models.
#pragma once

#include <string>
#include <variant>

namespace ksn::analysis {

/// Why a rail load model was refused. `message()` is the text the user sees; numbers print in
/// their shortest exact positional form (1.0 as 1).
struct RailLoadError {
  struct AlphaNotInClassList { double alpha = 0.0; };
  /// Any length-like argument: a tail, a determinant length, a train length.
  struct LengthNotPositive { double value = 0.0; };
  struct HslmBSpanOutOfRange { double span = 0.0; };
  /// `operation` is a fixed text naming the refused request.
  struct ModelFreeDynamic { std::string operation; };

  std::variant<AlphaNotInClassList, LengthNotPositive, HslmBSpanOutOfRange, ModelFreeDynamic> value;

  std::string message() const;
};

}  // namespace ksn::analysis
