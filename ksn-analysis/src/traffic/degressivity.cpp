// Degressivity tables, keywords and weight vectors.
#include "ksn/analysis/degressivity.hpp"

#include <algorithm>
#include <array>

#include "ksn/analysis/carriageway.hpp"
#include "ksn/text/format.hpp"
#include "ksn/text/keyword.hpp"

namespace ksn::analysis {
namespace {

/// Rows by bridge class, columns for 1 .. 5-or-more files; 0 marks an empty cell.
using Table = std::array<std::array<double, 5>, 3>;
// Rows are picked by the numeric value of the bridge class, so its enumerators must keep the order
// of the rows. The second and third rows have values for one and two files only.
constexpr Table kA1 = {{{1.0, 1.0, 0.9, 0.75, 0.7}, {1.0, 0.9, 0.0, 0.0, 0.0}, {0.9, 0.8, 0.0, 0.0, 0.0}}};
constexpr Table kBc = {{{1.2, 1.1, 0.95, 0.8, 0.7}, {1.0, 1.0, 0.0, 0.0, 0.0}, {1.0, 0.8, 0.0, 0.0, 0.0}}};

// Counts above five share the last column: seven files in the first row of kA1 give 0.7.
std::optional<double> cell(const Table& t, BridgeClass c, std::size_t files) {
  // Zero files has no column, and subtracting 1 from it below would wrap around to a huge index.
  if (files == 0) return std::nullopt;
  const double v = t[static_cast<std::size_t>(c)][std::min<std::size_t>(files, 5) - 1];
  if (v == 0.0) return std::nullopt;
  return v;
}

// Gives every file the same weight, the one for the total count: three files in the first row of
// kBc give 0.95 three times. An empty cell or zero files is an error.
std::expected<std::vector<double>, TrafficError> fascicule(const Table& t, BridgeClass c, std::size_t files,
                                                           const char* name, const char* source) {
  const auto v = cell(t, c, files);
  if (!v) return std::unexpected(TrafficError{TrafficError::DegressivityCell{name, files, source}});
  return std::vector<double>(files, *v);
}

}  // namespace

std::optional<double> fasc61_a1(BridgeClass c, std::size_t files) { return cell(kA1, c, files); }
std::optional<double> fasc61_bc(BridgeClass c, std::size_t files) { return cell(kBc, c, files); }

// Matches the squeezed text against fixed spellings. The bridge class goes only into the two
// Fascicule 61 schemes, and the traffic class is needed only by the Eurocode one.
std::expected<DegressivityScheme, DegressivityKeywordError> parse_degressivity_scheme(
    std::string_view text, BridgeClass bridge_class, std::optional<TrafficClass> traffic_class) {
  const std::string w = text::squeeze_keyword(text);
  if (w == "a1" || w == "fasc61a" || w == "systema" || w == "fascicule61a") {
    return DegressivityScheme{DegressivityScheme::Fasc61A{bridge_class}};
  }
  if (w == "bc" || w == "fasc61b" || w == "systemb" || w == "fascicule61b") {
    return DegressivityScheme{DegressivityScheme::Fasc61B{bridge_class}};
  }
  if (w == "none") return DegressivityScheme{DegressivityScheme::None{}};
  if (w == "equal" || w == "equalfiles") return DegressivityScheme{DegressivityScheme::Equal{}};
  if (w == "alpha" || w == "enclass" || w == "enclassi" || w == "eurocode") {
    if (!traffic_class) {
      return std::unexpected(DegressivityKeywordError{
          "degressivity 'en_class' needs an EN traffic class; use lm1_worst_placement(...) (its `class` argument "
          "supplies it) or the module function kestrane.degressivity_weights(scheme, lanes, eurocode_class=...)"});
    }
    return DegressivityScheme{DegressivityScheme::EnClass{*traffic_class}};
  }
  // The text shows the squeezed word that was compared, which may differ from what the caller
  // typed.
  return std::unexpected(DegressivityKeywordError{text::format(
      "unknown degressivity scheme '{}'; expected one of none / equal / fasc61_a / fasc61_b / en_class", w)});
}

std::expected<std::vector<double>, TrafficError> degressivity_weight_vector(const DegressivityScheme& scheme,
                                                                            std::size_t files) {
  using S = DegressivityScheme;
  // Limits the count before a vector of that size is allocated.
  if (files > kMaxLanes) return std::unexpected(TrafficError{TrafficError::TooManyLanes{files, kMaxLanes}});
  if (const auto* a = std::get_if<S::Fasc61A>(&scheme.value)) {
    return fascicule(kA1, a->bridge_class, files, "Fascicule61 System A (a1)",
                     "Fascicule 61 Titre II art. 4.21 a1 table");
  }
  if (const auto* b = std::get_if<S::Fasc61B>(&scheme.value)) {
    return fascicule(kBc, b->bridge_class, files, "Fascicule61 System B (bc)",
                     "Fascicule 61 Titre II art. 5.22 bc table");
  }
  if (const auto* e = std::get_if<S::EnClass>(&scheme.value)) {
    const auto alphas = EurocodeAlpha::of_class(e->traffic_class);
    if (!alphas) return std::unexpected(alphas.error());
    std::vector<double> out;
    out.reserve(files);
    // The first file takes its own factor and the rest share another: three files give alpha_q1,
    // alpha_qi, alpha_qi.
    for (std::size_t k = 0; k < files; ++k) out.push_back(k == 0 ? alphas->alpha_q1 : alphas->alpha_qi);
    return out;
  }
  // None and Equal both end here with unit weights; zero files give an empty vector, not an error.
  return std::vector<double>(files, 1.0);
}

}  // namespace ksn::analysis
