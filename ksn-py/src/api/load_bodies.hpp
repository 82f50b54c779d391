// The load-adding bodies shared by `LoadCase`, `PhaseLoads` and `Stage`: each converts its
// arguments into one `Load` record and hands it to `add_load(receiver, load)`, which each
// receiver type declares in `ksn::py` (found by argument-dependent lookup).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/declare.hpp"
#include "ksn/model/loads.hpp"

namespace ksn::py::loads {

using Strain = std::array<double, 4>;

/// Projected wins over local; neither gives the global frame.
inline model::LoadFrame frame_of(Omittable<bool> local, Omittable<bool> projected) {
  // An omitted flag counts as false, so passing false explicitly gives the same frame as leaving
  // it out.
  if (projected.value_or(false)) return model::LoadFrame::Projected;
  if (local.value_or(false)) return model::LoadFrame::Local;
  return model::LoadFrame::Global;
}

// Lets a caller name only the components that act; the rest become zero.
inline double or0(const Omittable<double>& v) { return v.value_or(0.0); }

// The record is filled by position, so the arguments must follow the field order of model::Nodal.
// A call without any component still adds a load, with six zeros.
template <class R>
void nodal_force(R self, std::int64_t node, Omittable<double> fx, Omittable<double> fy, Omittable<double> fz,
                 Omittable<double> mx, Omittable<double> my, Omittable<double> mz) {
  add_load(self, model::Nodal{node, or0(fx), or0(fy), or0(fz), or0(mx), or0(my), or0(mz)});
}

template <class R>
void bar_uniform(R self, std::int64_t bar, Omittable<double> wx, Omittable<double> wy, Omittable<double> wz,
                 Omittable<bool> local, Omittable<bool> projected) {
  add_load(self, model::BarUniform{frame_of(local, projected), bar, or0(wx), or0(wy), or0(wz)});
}

// Omitted limits give x1 = 0 and x2 = 1. x2 cannot go through or0, which would collapse the
// default interval to a single point. The order of the two limits is not checked here.
template <class R>
void bar_linear(R self, std::int64_t bar, Omittable<double> wx1, Omittable<double> wy1, Omittable<double> wz1,
                Omittable<double> wx2, Omittable<double> wy2, Omittable<double> wz2, Omittable<bool> local,
                Omittable<bool> projected, Omittable<double> x1, Omittable<double> x2) {
  add_load(self, model::BarLinear{frame_of(local, projected), bar, or0(wx1), or0(wy1), or0(wz1), or0(wx2), or0(wy2),
                                  or0(wz2), or0(x1), x2.value_or(1.0)});
}

// The nine values form three triplets, passed on in the order 0, m, 1. No positions are taken,
// unlike bar_linear.
template <class R>
void bar_parabolic(R self, std::int64_t bar, Omittable<double> wx0, Omittable<double> wy0, Omittable<double> wz0,
                   Omittable<double> wxm, Omittable<double> wym, Omittable<double> wzm, Omittable<double> wx1,
                   Omittable<double> wy1, Omittable<double> wz1, Omittable<bool> local, Omittable<bool> projected) {
  add_load(self, model::BarParabolic{frame_of(local, projected), bar, or0(wx0), or0(wy0), or0(wz0), or0(wxm),
                                     or0(wym), or0(wzm), or0(wx1), or0(wy1), or0(wz1)});
}

// The position `at` has no default and must be given, while omitted force components are zero.
template <class R>
void bar_concentrated(R self, std::int64_t bar, double at, Omittable<double> fx, Omittable<double> fy,
                      Omittable<double> fz, Omittable<bool> local, Omittable<bool> projected) {
  add_load(self, model::BarConcentrated{frame_of(local, projected), bar, at, or0(fx), or0(fy), or0(fz)});
}

template <class R>
void thermal(R self, std::int64_t bar, Omittable<double> dt, Omittable<double> gy, Omittable<double> gz) {
  add_load(self, model::Thermal{bar, or0(dt), or0(gy), or0(gz)});
}

/// An absent `gz` is standard gravity downwards; a given one converts like any number.
template <class R>
void self_weight(R self, Omittable<double> gx, Omittable<double> gy, Omittable<double> gz) {
  // Only an omitted gz becomes -9.81; an explicit 0 stays 0. Using or0 for it would make a call
  // without arguments add a weightless load.
  add_load(self, model::SelfWeight{or0(gx), or0(gy), gz.value_or(-9.81)});
}

// These stay optional and are not folded to zero, so the record keeps the difference between a
// direction left out and one imposed as 0.
template <class R>
void support_disp(R self, std::int64_t node, std::optional<double> dx, std::optional<double> dy,
                  std::optional<double> dz, std::optional<double> rx, std::optional<double> ry,
                  std::optional<double> rz) {
  add_load(self, model::SupportDisp{node, dx, dy, dz, rx, ry, rz});
}

// Omitted strain and curvatures become zero, so a pure curvature can be given alone.
template <class R>
void imposed_strain(R self, std::int64_t bar, Omittable<double> eps_x, Omittable<double> kappa_x,
                    Omittable<double> kappa_y, Omittable<double> kappa_z) {
  add_load(self, model::ImposedStrain{bar, or0(eps_x), or0(kappa_x), or0(kappa_y), or0(kappa_z)});
}

// Both positions and both strain arrays are required here, with no default interval as in
// bar_linear. Each array holds exactly four values and is passed on unchanged.
template <class R>
void imposed_strain_linear(R self, std::int64_t bar, Unchecked x1, Unchecked x2, Strain e1, Strain e2) {
  add_load(self, model::ImposedStrainLinear{bar, x1, x2, e1, e2});
}

// The jump is one required array of four values, so a component without a jump must be written as
// 0.
template <class R>
void dislocation(R self, std::int64_t bar, double at, Strain jump) {
  add_load(self, model::Dislocation{bar, at, jump});
}

// Takes its two components separately, and an omitted one is zero; `at` must still be given.
template <class R>
void shear_dislocation(R self, std::int64_t bar, double at, Omittable<double> vy, Omittable<double> vz) {
  add_load(self, model::ShearDislocation{bar, at, or0(vy), or0(vz)});
}

}  // namespace ksn::py::loads
