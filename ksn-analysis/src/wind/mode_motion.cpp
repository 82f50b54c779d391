// A mode's motion at a node turned from the node's support frame into global axes.
#include "mode_motion.hpp"

namespace ksn::analysis::detail {

std::array<double, 6> global_node_motion(std::span<const double> shape, const assembly::SupportFrames& frames,
                                         std::size_t position) {
  std::array<double, 6> u{};
  for (std::size_t k = 0; k < 6; ++k) u[k] = shape[6 * position + k];
  if (position >= frames.size() || !frames[position]) return u;
  const elements::Mat6& s = *frames[position];
  std::array<double, 6> out{};
  for (std::size_t r = 0; r < 6; ++r) {
    double sum = 0.0;
    for (std::size_t c = 0; c < 6; ++c) sum += s(r, c) * u[c];
    out[r] = sum;
  }
  return out;
}

}  // namespace ksn::analysis::detail
