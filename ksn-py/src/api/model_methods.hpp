// Bodies of the Python `Model` methods, defined in one file per family and gathered
// into the class's member table in model.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/ambient_law.hpp"
#include "api/material_nl_results.hpp"
#include "api/model.hpp"
#include "api/results.hpp"
#include "api/support_yield_cap.hpp"
#include "core/declare.hpp"

namespace ksn::py::model_api {

/// A station of a varying section as the script gives it: property name to value.
using Station = std::map<std::string, double>;
using Vec3Arg = std::array<double, 3>;

// Nodes, materials, sections, warping constants, bars, fingerprint (model_build.cpp).
std::int64_t add_node(PyModel& self, double x, double y, double z);
std::int64_t add_material(PyModel& self, double e, Omittable<double> nu, std::optional<double> rho,
                          Omittable<double> g_dyn, std::optional<double> alpha_temp,
                          std::optional<std::string> name);
std::int64_t add_section(PyModel& self, Omittable<double> sx, std::optional<double> sy, std::optional<double> sz,
                         Omittable<double> ix, Omittable<double> iy, Omittable<double> iz,
                         std::optional<double> ipol, std::optional<double> vy, std::optional<double> wy,
                         std::optional<double> vz, std::optional<double> wz, std::optional<std::string> name);
std::int64_t add_section_var_lin(PyModel& self, Station origin, Station extremity, char32_t axis,
                                 std::optional<std::string> name);
std::int64_t add_section_var_para(PyModel& self, Station origin, Station mid, Station extremity,
                                  std::optional<std::string> name);
void add_warping_section(PyModel& self, std::int64_t section, double iw, Omittable<double> beta_x);
std::int64_t add_bar(PyModel& self, std::int64_t n1, std::int64_t n2, std::int64_t section, std::int64_t material,
                     Omittable<double> beta, Omittable<bool> ry_or, Omittable<bool> rz_or, Omittable<bool> ry_ex,
                     Omittable<bool> rz_ex, std::optional<Vec3Arg> ecc_or, std::optional<Vec3Arg> ecc_ex);
std::uint64_t fingerprint(const PyModel& self);

// Fibre bars (model_fiber.cpp).
/// One fibre as the script gives it: (y, z, area, law_index).
using FiberArg = std::tuple<double, double, double, std::uint64_t>;
void add_fiber_bar(PyModel& self, std::int64_t bar, std::vector<FiberArg> fibers, std::vector<PyAmbientLaw> laws,
                   Omittable<std::uint64_t> points);
void add_fiber_hinge(PyModel& self, std::int64_t bar, std::vector<FiberArg> fibers, std::vector<PyAmbientLaw> laws,
                     double hinge_length, Omittable<double> xi);

// Material-nonlinear solve (model_material_nl.cpp).
std::expected<PyMaterialNlResults, MaterialNlFailure> solve_material_nl(
    const PyModel& self, Omittable<std::uint64_t> max_iterations, Omittable<double> tol_rel, Omittable<double> tol_abs,
    Omittable<std::uint64_t> substeps, Omittable<std::uint64_t> max_backtracks);

// Supports, soil springs and bar soil (model_supports.cpp).
void support(PyModel& self, std::int64_t node, std::string dofs, std::optional<double> rot_alpha);
void elastic_support(PyModel& self, std::int64_t node, std::optional<double> kx, std::optional<double> ky,
                     std::optional<double> kz, std::optional<double> krx, std::optional<double> kry,
                     std::optional<double> krz, std::optional<double> rot_alpha);
void elastic_full_support(PyModel& self, std::int64_t node, std::array<double, 21> k,
                          std::optional<double> rot_alpha);
void unilateral_support(PyModel& self, std::int64_t node, std::string dofs, Omittable<double> sign);
void soil_spring(PyModel& self, std::int64_t node, Omittable<std::string> dof, Omittable<double> f_lo,
                 Omittable<double> f_hi);
void bar_soil(PyModel& self, std::int64_t bar, Omittable<double> kfx, Omittable<double> kfy,
              Omittable<double> kfz, Omittable<double> kmx);
void bar_soil_zones(PyModel& self, std::int64_t bar, std::vector<std::array<double, 5>> zones);
void bar_soil_plastic(PyModel& self, std::int64_t bar, Omittable<std::string> axis, Omittable<double> p_lim,
                      Omittable<bool> pos, Omittable<bool> neg);

// Static solves (model_solve.cpp).
/// The results of a yield-cap solve and the final plastic offset of each cap, in the caps' order.
using UpliftPair = std::tuple<PyResults, std::vector<double>>;
PyResults solve(const PyModel& self);
PyResults solve_uplift(const PyModel& self);
PyResults solve_uplift_capped(const PyModel& self, std::optional<std::uint64_t> cap);
UpliftPair solve_uplift_plastic(const PyModel& self, std::vector<PySupportYieldCap> caps);
UpliftPair solve_uplift_plastic_capped(const PyModel& self, std::vector<PySupportYieldCap> caps,
                                       std::optional<std::uint64_t> cap);
PyResults solve_plastic_soil(const PyModel& self);
PyResults solve_plastic_soil_capped(const PyModel& self, std::optional<std::uint64_t> cap);
PyResults solve_plastic_soil_bars(const PyModel& self);
PyResults solve_plastic_soil_bars_capped(const PyModel& self, std::optional<std::uint64_t> cap);

// Results store and mesh exports (results_store.cpp, mesh_export.cpp).
std::string results_to_json(const PyModel& self, const PyResults& results, Omittable<std::string> generator,
                            Omittable<std::string> note);
void write_vtu(const PyModel& self, const PyResults& results, std::string path);
std::string vtu_string(const PyModel& self, const PyResults& results);
void write_xdmf(const PyModel& self, const PyResults& results, std::string path);

}  // namespace ksn::py::model_api
