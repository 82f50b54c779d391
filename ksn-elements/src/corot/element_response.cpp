// The co-rotational element on its nodes: rigid end offsets carried by the nodal rotations,
// then the Winkler foundation on the nodal DOFs.
#include "corot_math.hpp"

namespace ksn::elements {

namespace {

using namespace corot;

/// One offset end: its node's rotation, the rotated offset and the link u_end = u + R e - e.
struct OffsetEnd {
  V3 theta;
  RotationSeries c;
  M3 t;
  V3 r_e;
};

OffsetEnd offset_end(const Vec12& d, int theta_first, const V3& e) {
  OffsetEnd end{.theta = segment(d, theta_first), .c = {}, .t = {}, .r_e = {}};
  end.c = rotation_series_coefficients(end.theta.norm());
  end.t = tangent_operator(end.theta, end.c);
  end.r_e = rotation_matrix(end.theta, end.c) * e;
  return end;
}

/// Maps the core's response at the ends back to the nodes: f_theta += T^T ((R e) x F) and
/// K = J^T K_end J + Lambda, J the link's derivative (du_end/dtheta = -skew(R e) T).
void link_to_nodes(CorotElementResponse& r, const OffsetEnd& end, int u_first) {
  const int theta_first = u_first + 3;
  auto force = Eigen::Map<Eigen::Matrix<double, 12, 1>>(r.force.data());
  auto k = Eigen::Map<M12>(r.tangent.data.data());
  const V3 f_end = force.segment<3>(u_first);
  const M3 link = -skew(end.r_e) * end.t;
  force.segment<3>(theta_first) += end.t.transpose() * end.r_e.cross(f_end);
  k.middleCols<3>(theta_first) += k.middleCols<3>(u_first) * link;
  k.middleRows<3>(theta_first) += link.transpose() * k.middleRows<3>(u_first);
  k.block<3, 3>(theta_first, theta_first) +=
      offset_geometric_block(end.theta, end.t, end.r_e, f_end, end.c);
}

}  // namespace

std::expected<CorotElementResponse, CorotElementError> corot_element_response(
    const CorotElement& el, const Vec12& d) {
  std::expected<CorotElementResponse, CorotElementError> out;
  if (el.offsets) {
    // The ends keep the nodal rotations, so the core's chart check is the wrapper's.
    const OffsetEnd end1 = offset_end(d, 3, to_v3(el.offsets->ecc_or));
    const OffsetEnd end2 = offset_end(d, 9, to_v3(el.offsets->ecc_ex));
    Vec12 d_end = d;
    for (int i = 0; i < 3; ++i) {
      d_end[i] += end1.r_e(i) - to_v3(el.offsets->ecc_or)(i);
      d_end[6 + i] += end2.r_e(i) - to_v3(el.offsets->ecc_ex)(i);
    }
    out = eicr_response(el, d_end);
    if (!out) return out;
    link_to_nodes(*out, end1, 0);
    link_to_nodes(*out, end2, 6);
  } else {
    out = eicr_response(el, d);
    if (!out) return out;
  }
  if (el.k_soil) {
    const auto ks = Eigen::Map<const M12>(el.k_soil->data.data());
    Eigen::Map<Eigen::Matrix<double, 12, 1>>(out->force.data()) +=
        ks * Eigen::Map<const Eigen::Matrix<double, 12, 1>>(d.data());
    Eigen::Map<M12>(out->tangent.data.data()) += ks;
  }
  return out;
}

}  // namespace ksn::elements
