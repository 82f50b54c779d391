// Transverse degressivity: the Fascicule 61 Titre II a1 (System A) and bc (System B)
// coefficients by bridge class and loaded files, the EN class factors, the keyword parser of
// the schemes and the per-file weight vector. Only held table values are ever returned.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ksn/analysis/bridge_class.hpp"
#include "ksn/analysis/lm1_loads.hpp"
#include "ksn/analysis/traffic_error.hpp"

namespace ksn::analysis {

/// @brief Fascicule 61 Titre II art. 4.21 a1 of a class with `files` loaded files (5 or
/// more share the last column); absent for an empty cell, 0 files included.
std::optional<double> fasc61_a1(BridgeClass c, std::size_t files);

/// @brief Fascicule 61 Titre II art. 5.22 bc, as `fasc61_a1`.
std::optional<double> fasc61_bc(BridgeClass c, std::size_t files);

struct DegressivityScheme {
  struct None {};
  struct Equal {};
  struct Fasc61A { BridgeClass bridge_class = BridgeClass::Premiere; };
  struct Fasc61B { BridgeClass bridge_class = BridgeClass::Premiere; };
  struct EnClass { TrafficClass traffic_class = TrafficClass::C1; };

  std::variant<None, Equal, Fasc61A, Fasc61B, EnClass> value;
};

/// A degressivity keyword that names no scheme, or the EN scheme without a traffic class.
struct DegressivityKeywordError {
  std::string text;
  const std::string& message() const { return text; }
};

/// @brief The scheme of a keyword, matched after `text::squeeze_keyword`; the bridge class goes
/// to the Fascicule 61 schemes, the traffic class to the EN scheme.
std::expected<DegressivityScheme, DegressivityKeywordError> parse_degressivity_scheme(
    std::string_view text, BridgeClass bridge_class, std::optional<TrafficClass> traffic_class);

/// @brief One weight per loaded file: 1.0 (none, equal), the table coefficient for every file
/// (Fascicule 61; an empty cell is refused), or alpha_q1 then alpha_qi (EN; class 3 refused).
/// More than `kMaxLanes` files are refused.
std::expected<std::vector<double>, TrafficError> degressivity_weight_vector(const DegressivityScheme& scheme,
                                                                            std::size_t files);

}  // namespace ksn::analysis
