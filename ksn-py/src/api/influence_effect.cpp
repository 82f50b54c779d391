// Parsing of the influence effect: kind, node or bar, components.
#include "api/influence_effect.hpp"

#include "api/keywords.hpp"
#include "core/error.hpp"
#include "ksn/text/format.hpp"

namespace ksn::py {

namespace {

// Never returns, which lets the caller dereference its optional right after the test. With caller
// "f", kind "reaction" and what "node" the text is "f(reaction) needs 'node'".
[[noreturn]] void raise_needs(std::string_view caller, const std::string& kind, std::string_view what) {
  raise_value_error(text::format("{}({}) needs '{}'", caller, kind, what));
}

}  // namespace

analysis::InfluenceEffect parse_influence_effect(std::string_view caller, const std::string& kind,
                                                 std::optional<std::int64_t> node, std::uint64_t comp,
                                                 std::optional<std::int64_t> bar, double xi,
                                                 const std::string& force_comp) {
  if (kind == "reaction") {
    // Tests whether a node was given, not its value, so node 0 is accepted. It must precede the
    // dereference below.
    if (!node) raise_needs(caller, kind, "node");
    return analysis::ReactionEffect{*node, comp};
  }
  if (kind == "displacement") {
    if (!node) raise_needs(caller, kind, "node");
    return analysis::DisplacementEffect{*node, comp};
  }
  if (kind == "bar_force") {
    if (!bar) raise_needs(caller, kind, "bar");
    // The only branch that parses force_comp, so a bad component name goes unnoticed for the other
    // kinds. xi is passed on without a check here.
    return analysis::BarForceEffect{*bar, xi, parse_force_component(force_comp)};
  }
  raise_value_error(text::format("unknown IL kind '{}'", kind));
}

}  // namespace ksn::py
