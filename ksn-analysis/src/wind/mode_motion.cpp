// A mode's motion at a node turned from the node's support frame into global axes.
#include "mode_motion.hpp"

#include "../nonlinear/support_nonlinearity.hpp"

namespace ksn::analysis::detail {

std::array<double, 6> global_node_motion(std::span<const double> shape, const assembly::SupportFrames& frames,
                                         std::size_t position) {
  std::array<double, 6> u{};
  for (std::size_t k = 0; k < 6; ++k) u[k] = shape[6 * position + k];
  if (position >= frames.size()) return u;
  return nonlinear::to_global(frames[position], u);
}

}  // namespace ksn::analysis::detail
