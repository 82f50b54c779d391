// Keyword words shared by the model and results methods.
#include "api/keywords.hpp"

#include <array>

#include "core/error.hpp"

namespace ksn::py {

namespace {

constexpr std::array<std::string_view, 6> dof_words{"dx", "dy", "dz", "rx", "ry", "rz"};
constexpr std::array<std::string_view, 6> component_words{"n", "ty", "tz", "mx", "my", "mz"};

template <std::size_t N>
std::size_t find_word(const std::array<std::string_view, N>& words, std::string_view text, std::string_view what) {
  const std::string lowered = ascii_lower(text);
  for (std::size_t i = 0; i < N; ++i) {
    if (lowered == words[i]) return i;
  }
  raise_value_error(std::string("unknown ") + std::string(what) + " '" + lowered + "'");
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::size_t parse_dof(std::string_view text) {
  return find_word(dof_words, text, "DOF");
}

std::size_t parse_force_component(std::string_view text) {
  return find_word(component_words, text, "component");
}

analysis::BarEnd parse_bar_end(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  if (lowered == "o" || lowered == "or" || lowered == "origin") return analysis::BarEnd::Origin;
  if (lowered == "e" || lowered == "ex" || lowered == "extremity") return analysis::BarEnd::Extremity;
  raise_value_error("end must be 'origin' or 'extremity' (got '" + lowered + "')");
}

}  // namespace ksn::py
