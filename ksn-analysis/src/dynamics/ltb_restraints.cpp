// Lateral-torsional restraints of a member from the supports at its nodes.
#include "ltb_restraints.hpp"

#include <array>
#include <cmath>

#include "dense_system.hpp"
#include "ksn/assembly/support_frames.hpp"
#include "ksn/text/format.hpp"

namespace ksn::analysis::detail {

namespace {

// What the supports hold at one member node, turned from the support's axes into the member's
// directions. The stability checks and the returned restraints both read these flags. All start
// false, so a node without a support counts as free.
struct NodeHold {
  // Set by any support at the node, even one that blocks nothing, so that a missing support and
  // one blocking the wrong directions get different refusals.
  bool supported = false;
  bool lateral = false;
  bool slope = false;
  bool twist = false;
};

double dot(const model::Vec3& a, const model::Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether the unit vector v lies in the span of the axes (columns of `axes`) whose flags are set.
bool spanned(const model::Vec3& v, const elements::Mat3& axes, const std::array<bool, 3>& flags) {
  model::Vec3 rest = v;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!flags[k]) continue;
    const model::Vec3 a{axes(0, k), axes(1, k), axes(2, k)};
    const double c = dot(v, a);
    // Removing the projections one after another leaves the distance to the span only because the
    // axes are orthonormal.
    rest = {rest.x - c * a.x, rest.y - c * a.y, rest.z - c * a.z};
  }
  // For a unit v the remainder is the sine of its angle to the span, so the tolerance admits
  // rounding only. With v at 45 degrees between x and y, blocking x alone leaves 0.707 and fails;
  // blocking both leaves about 0 and passes.
  return std::sqrt(dot(rest, rest)) <= 1e-9;
}

// What the supports of one node hold, their flags joined as the static solve joins them and
// read in the frame it gives the node.
NodeHold node_hold(const model::Model& model, const assembly::SupportFrames& frames, std::size_t position,
                   model::Id node, const model::Vec3& lateral, const model::Vec3& slope_axis,
                   const model::Vec3& member_axis) {
  NodeHold hold;
  std::array<bool, 6> blocked{};
  for (const model::Support& s : model.supports) {
    if (s.node != node) continue;
    hold.supported = true;
    // Flags must be joined before the span test: a direction oblique to two axes is held only by
    // both together, even when two separate supports block them.
    for (std::size_t k = 0; k < 6; ++k) blocked[k] = blocked[k] || s.blocked[k];
  }
  elements::Mat3 axes;
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t j = 0; j < 3; ++j) {
      // A node without a frame of its own gets the identity, so its flags act along the global
      // axes.
      axes(j, k) = frames[position] ? (*frames[position])(j, k) : (j == k ? 1.0 : 0.0);
    }
  }
  const std::array<bool, 3> moves{blocked[0], blocked[1], blocked[2]};
  const std::array<bool, 3> turns{blocked[3], blocked[4], blocked[5]};
  hold.lateral = spanned(lateral, axes, moves);
  hold.slope = spanned(slope_axis, axes, turns);
  hold.twist = spanned(member_axis, axes, turns);
  return hold;
}

}  // namespace

std::expected<LtbRestraints, AnalysisError> ltb_member_restraints(const model::Model& model,
                                                                  const model::ModelIndex& index,
                                                                  std::span<const model::Id> member_nodes,
                                                                  const elements::BarFrame& frame,
                                                                  bool lateral_along_z,
                                                                  std::span<const std::size_t> node_at) {
  const assembly::SupportFrames frames = assembly::support_frames(model, index);
  const model::Vec3& lateral = lateral_along_z ? frame.z : frame.y;
  const model::Vec3& slope_axis = lateral_along_z ? frame.y : frame.z;
  const char* lateral_name = lateral_along_z ? "local z" : "local y";
  const char* slope_name = lateral_along_z ? "local y" : "local z";

  std::vector<NodeHold> holds;
  for (const model::Id node : member_nodes) {
    holds.push_back(node_hold(model, frames, index.nodes.at(node), node, lateral, slope_axis, frame.x));
  }
  // Needs at least one member node. Inner nodes may go without support; only the ends are refused
  // here.
  if (!holds.front().supported || !holds.back().supported) {
    return std::unexpected(unsupported(
        "LTB: both member end nodes must be supported (the end conditions are read from the supports' "
        "blocked DOFs — block the lateral translation and the twist at the ends for forks)"));
  }
  // Holding one of the two is enough at this point; the counts below judge the member as a whole.
  for (const std::size_t end : {std::size_t{0}, holds.size() - 1}) {
    if (!holds[end].lateral && !holds[end].twist) {
      return std::unexpected(unsupported(text::format(
          "LTB: member end node {} blocks neither the lateral translation ({}) nor the twist (rotation about "
          "local x) — the member is unstable; block either at that end",
          member_nodes[end], lateral_name)));
    }
  }
  std::size_t lateral_count = 0;
  std::size_t slope_count = 0;
  std::size_t twist_count = 0;
  for (const NodeHold& h : holds) {
    lateral_count += h.lateral;
    slope_count += h.slope;
    twist_count += h.twist;
  }
  if (twist_count == 0) {
    return std::unexpected(unsupported(
        "LTB: no support of the member blocks its twist (rotation about local x) — the member is unstable; "
        "block it at one support at least"));
  }
  // Sideways rigid motion is a translation plus a rotation, so two lateral holds stop it, or one
  // with a slope hold at any node. A cantilever with counts 1 and 1 passes; 1 and 0, or 0 and 2,
  // are refused.
  if (lateral_count < 2 && (lateral_count == 0 || slope_count == 0)) {
    return std::unexpected(unsupported(text::format(
        "LTB: the member's supports leave it free to sway sideways ({}) — block the lateral translation at "
        "two of its nodes, or the translation and the rotation about {} at one",
        lateral_name, slope_name)));
  }

  // The last entry of node_at must be the largest, as it sizes the arrays. With node_at {0, 4, 8}
  // there are 9 reduced nodes, and those between the member's nodes stay free.
  const std::size_t n_nodes = node_at.back() + 1;
  LtbRestraints r{std::vector<bool>(n_nodes, false), std::vector<bool>(n_nodes, false),
                  std::vector<bool>(n_nodes, false)};
  for (std::size_t k = 0; k < holds.size(); ++k) {
    r.lateral[node_at[k]] = holds[k].lateral;
    r.slope[node_at[k]] = holds[k].slope;
    r.twist[node_at[k]] = holds[k].twist;
  }
  return r;
}

}  // namespace ksn::analysis::detail
