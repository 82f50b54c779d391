// Support frames of the nodes and the congruence transforms into them.
#include "ksn/assembly/support_frames.hpp"

#include <cmath>
#include <stdexcept>

namespace ksn::assembly {

using elements::Mat12;
using elements::Mat6;

// Builds a rotation by alpha about the third axis for each node with a turned support, and carries
// 12 x 12 element matrices into those axes as Tᵀ K T. A node without an entry in the frame list
// keeps the global axes. The 6 x 6 matrix repeats one 3 x 3 rotation for translations and
// rotations; its columns are the support axes in global components.
Mat6 support_frame_matrix(double alpha) {
  const double c = std::cos(alpha);
  const double s = std::sin(alpha);
  Mat6 m;
  for (std::size_t b = 0; b < 6; b += 3) {
    m(b + 0, b + 0) = c;
    m(b + 0, b + 1) = -s;
    m(b + 1, b + 0) = s;
    m(b + 1, b + 1) = c;
    m(b + 2, b + 2) = 1.0;
  }
  return m;
}

SupportFrames support_frames(const model::Model& model, const model::ModelIndex& index) {
  SupportFrames frames(model.nodes.size());
  for (const model::Support& support : model.supports) {
    // A NaN angle is not equal to 0: its node gets a NaN frame, which shows in the results.
    if (!support.rot_alpha || *support.rot_alpha == 0.0) continue;
    const std::optional<std::size_t> p = index.node(support.node);
    if (!p) continue;
    // When several supports with a nonzero angle name one node, the last one in the model wins.
    frames[*p] = support_frame_matrix(*support.rot_alpha);
  }
  return frames;
}

// Forms K T first and then Tᵀ (K T), two triple loops of 1728 products each instead of one sum
// over four indices.
Mat12 mat12_congruence(const Mat12& k, const Mat12& t) {
  Mat12 kt;
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      double sum = 0.0;
      for (std::size_t q = 0; q < 12; ++q) sum += k(i, q) * t(q, j);
      kt(i, j) = sum;
    }
  }
  Mat12 out;
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      double sum = 0.0;
      for (std::size_t p = 0; p < 12; ++p) sum += t(p, i) * kt(p, j);
      out(i, j) = sum;
    }
  }
  return out;
}

Mat12 support_frame_transform(const SupportFrames& frames, std::size_t a, std::size_t b) {
  if (a >= frames.size() || b >= frames.size()) {
    throw std::logic_error("element node position outside the support frame list");
  }
  Mat12 t;
  const auto place = [&t](std::size_t base, const std::optional<Mat6>& s) {
    for (std::size_t i = 0; i < 6; ++i) {
      for (std::size_t j = 0; j < 6; ++j) {
        t(base + i, base + j) = s ? (*s)(i, j) : (i == j ? 1.0 : 0.0);
      }
    }
  };
  // The blocks between the two ends stay untouched, as each end turns on its own.
  place(0, frames[a]);
  place(6, frames[b]);
  return t;
}

Mat12 rotate_to_support_frames(const Mat12& k, const SupportFrames& frames, std::size_t a,
                               std::size_t b) {
  // Built before the early return because it checks a and b against the list, which the indexing
  // below relies on.
  const Mat12 t = support_frame_transform(frames, a, b);
  if (!frames[a] && !frames[b]) return k;
  return mat12_congruence(k, t);
}

}  // namespace ksn::assembly
