// The error of the bar element kernels.
#pragma once

#include <cstdint>
#include <string>

namespace ksn::elements {

/// @brief Failure of a bar element kernel.
struct ElementError {
  enum class Kind : std::uint8_t {
    ZeroLength,  ///< the bar's two nodes coincide (length at most machine epsilon)
  };
  Kind kind = Kind::ZeroLength;

  /// @brief The text the user sees: "bar has zero length".
  std::string message() const;
};

}  // namespace ksn::elements
