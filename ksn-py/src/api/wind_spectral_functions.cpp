// Module functions over the spectral wind building blocks: auto-spectrum, coherence, the
// cross-spectral velocity matrix, the buffeting force map and the force cross-spectra.
#include <expected>
#include <string>
#include <vector>

#include "api/keywords.hpp"
#include "api/matrix_rows.hpp"
#include "api/wind_records.hpp"
#include "core/declare.hpp"
#include "core/error.hpp"

namespace ksn::py {

namespace {

using analysis::WindError;

// "u", "v" or "w" in any letter case.
analysis::VelocityComponent parse_velocity_component(const std::string& text) {
  // The lower-cased word is used for the comparison and also in the message, so "X" is reported as
  // 'x'.
  const std::string word = ascii_lower(text);
  if (word == "u") return analysis::VelocityComponent::U;
  if (word == "v") return analysis::VelocityComponent::V;
  if (word == "w") return analysis::VelocityComponent::W;
  // `raise_value_error` must not return: nothing follows it, and running off the end of a function
  // with a return value is undefined behaviour.
  raise_value_error("unknown velocity component '" + word + "' (use 'u', 'v' or 'w')");
}

// The spectrum is resolved in its own statement before the component, so when both words are wrong
// the spectrum is the one reported. The four numbers go on unchecked and the engine answers a bad
// one with a `WindError`.
std::expected<double, WindError> auto_spectrum(std::string spectrum, std::string component, Unchecked n, Unchecked u,
                                               Unchecked sigma, Unchecked l_x) {
  const analysis::SpectrumModel model = parse_turbulence_spectrum_model(spectrum);
  return analysis::turbulence_auto_spectrum(model, parse_velocity_component(component), n, u, sigma, l_x);
}

std::expected<double, WindError> davenport_coherence(Unchecked n, Unchecked dy, Unchecked dz, Unchecked u_j, Unchecked u_k,
                                                     Unchecked c_y, Unchecked c_z) {
  // Seven plain numbers in a row, so a swapped pair would compile unnoticed. The order is
  // frequency, two separations, two mean speeds, two decay coefficients, the same as in the Python
  // signature.
  return analysis::davenport_coherence_value(n, dy, dz, u_j, u_k, c_y, c_z);
}

// Shared last step of the matrix functions: an engine error passes through untouched, and a matrix
// becomes rows for Python. The test comes first because `*m` on a failed result is undefined
// behaviour.
std::expected<MatrixRows, WindError> rows_of(std::expected<Eigen::MatrixXd, WindError> m) {
  if (!m) return std::unexpected(m.error());
  return matrix_to_rows(*m);
}

// Unwraps the payloads and keeps their order, which matters because a point's place in the list
// fixes its rows and columns in the matrix. An empty list gives an empty vector and leaves the
// verdict to the engine.
std::vector<analysis::WindPoint> point_records(const std::vector<PyWindPoint>& points) {
  std::vector<analysis::WindPoint> out;
  out.reserve(points.size());
  for (const PyWindPoint& p : points) out.push_back(p.record);
  return out;
}

// The same unwrapping for stations. Station s of the list owns the block of three rows and columns
// that starts at 3 s.
std::vector<analysis::BuffetingStation> station_records(const std::vector<PyBuffetingStation>& stations) {
  std::vector<analysis::BuffetingStation> out;
  out.reserve(stations.size());
  for (const PyBuffetingStation& s : stations) out.push_back(s.record);
  return out;
}

using Vec3Tuple = std::tuple<Finite, Finite, Finite>;

// An omitted direction means along global X, as the signature texts of both callers state. A given
// one is passed on without being normalised here, so (2, 0, 0) reaches the engine as (2, 0, 0).
model::Vec3 wind_direction(const Omittable<Vec3Tuple>& direction) {
  if (!direction) return {1.0, 0.0, 0.0};
  const auto& [x, y, z] = *direction;
  return {x, y, z};
}

// Two points give a 6 x 6 matrix, where the w component of the second point (p = 1, c = 2) sits at
// index 3 * 1 + 2 = 5.
std::expected<MatrixRows, WindError> cross_spectral_velocity(std::vector<PyWindPoint> points, std::string spectrum,
                                                             Unchecked c_y, Unchecked c_z, Unchecked n,
                                                             Omittable<Vec3Tuple> direction) {
  const analysis::SpectrumModel model = parse_turbulence_spectrum_model(spectrum);
  return rows_of(
      analysis::cross_spectral_velocity_matrix(point_records(points), model, c_y, c_z, n, wind_direction(direction)));
}

// Takes neither spectrum nor direction, since the map from velocities to forces needs just the
// stations and the frequency. Its result can serve as `b_a` of `force_cross_psd`.
std::expected<MatrixRows, WindError> buffeting_force_map(std::vector<PyBuffetingStation> stations, Unchecked n) {
  return rows_of(analysis::buffeting_force_matrix(station_records(stations), n));
}

// Starts from stations instead of points, since each station record carries its own wind point. It
// gives the force spectrum in one call, without the caller building the map and the velocity
// matrix first.
std::expected<MatrixRows, WindError> buffeting_force_psd(std::vector<PyBuffetingStation> stations, std::string spectrum,
                                                         Unchecked c_y, Unchecked c_z, Unchecked n,
                                                         Omittable<Vec3Tuple> direction) {
  const analysis::SpectrumModel model = parse_turbulence_spectrum_model(spectrum);
  return rows_of(
      analysis::buffeting_force_psd_at(station_records(stations), model, c_y, c_z, n, wind_direction(direction)));
}

// Works on bare matrices with no wind data, for a map and a velocity matrix obtained separately.
// With `b_a` = [[2]] and `s_vv` = [[3]] the product is 2 * 3 * 2 = [[12]].
std::expected<MatrixRows, WindError> force_cross_psd(NumberTable<domain::Any> b_a, NumberTable<domain::Any> s_vv) {
  const Eigen::MatrixXd b = rows_to_matrix(b_a);
  const Eigen::MatrixXd s = rows_to_matrix(s_vv);
  return rows_of(analysis::buffeting_force_cross_psd(b, s));
}

}  // namespace

}  // namespace ksn::py

// The letter case of `component` does not matter, because `parse_velocity_component` lowers it
// first. The reduced frequency joins three arguments: n = 0.1 Hz, l_x = 100 m and u = 25 m/s give
// f = 0.4.
KSN_PY_FUNCTION(auto_spectrum) = ksn::py::function<"auto_spectrum(spectrum, component, n, u, sigma, l_x)",
                                                   ksn::py::auto_spectrum>(
    "One-sided turbulence auto-spectrum `S(n)` ((m/s)^2/Hz) of `component` u, v or w (v is 0) for mean\n"
    "speed `u`, standard deviation `sigma` and along-wind integral length scale `l_x`, `f = n l_x / u`.\n"
    "\"von_karman\": `n S_u / σ² = 4 f / (1 + 70.8 f²)^(5/6)`. \"kaimal\": the Kaimal-type form of\n"
    "EN 1991-1-4 (B.2), `n S_u / σ² = 6.8 f / (1 + 10.2 f)^(5/3)` on the integral length scale (not\n"
    "Kaimal's surface-layer law, whose length is the height); it integrates to `σ²`, reads 0.8 to 1.23 of\n"
    "von Kármán at f >= 0.05 and 1.7 times it as f -> 0. w takes the Busch-Panofsky shape of\n"
    "`TurbulenceField` under either name.");
// For n = 0.5, dy = 10, dz = 0, both speeds 20 and c_y = 10, the exponent is -2 * 0.5 * 100 / 40 =
// -2.5 and the coherence about 0.082. At n = 0 it is 1 for finite separations.
KSN_PY_FUNCTION(davenport_coherence) = ksn::py::function<"davenport_coherence(n, dy, dz, u_j, u_k, c_y, c_z)",
                                                         ksn::py::davenport_coherence>(
    "Davenport coherence `exp(-2 n sqrt((c_y dy)^2 + (c_z dz)^2) / (u_j + u_k))` of two points, `dy` and `dz`\n"
    "their horizontal and vertical separations across the mean wind (the along-wind one plays no part):\n"
    "for a wind along d, `dy = r·(Z×d)/|Z×d|` and `dz = r·(d×(Z×d))/|Z×d|`, `dz` the height difference for\n"
    "a level wind. The spectral and temporal analyses take them so, whatever axis a deck is drawn along.\n"
    "`c_y`, `c_z`, then `n` finite and >= 0, then `u_j`, `u_k` finite and > 0; the separations are taken as\n"
    "given (an infinite one gives 0 at n > 0).");
// The default in this signature repeats the fallback in `wind_direction`. The string does not read
// that function, so a new default must be written in both places.
KSN_PY_FUNCTION(cross_spectral_velocity) = ksn::py::function<
    "cross_spectral_velocity(points, spectrum, c_y, c_z, n, direction=(1.0, 0.0, 0.0))",
    ksn::py::cross_spectral_velocity>(
    "Cross-spectral velocity matrix `S_vv(n)` of `WindPoint`s as rows (3P x 3P; index 3 p + c, c = u, v, w),\n"
    "the coherence on the separations across the mean wind `direction` (default along X: global y and z).");
// Rows and columns come in blocks of three per station, in list order. Using the map with a
// velocity matrix therefore requires points listed in the order of the stations.
KSN_PY_FUNCTION(buffeting_force_map) = ksn::py::function<"buffeting_force_map(stations, n)",
                                                         ksn::py::buffeting_force_map>(
    "Quasi-steady force-coefficient matrix `B_A` of `BuffetingStation`s as rows (3S x 3S; rows drag, lift,\n"
    "moment; columns u, v, w).");
// Shares the direction default with `cross_spectral_velocity`. If the two differed, comparing this
// result with the product formed by hand would go wrong whenever the argument is left out.
KSN_PY_FUNCTION(buffeting_force_psd) = ksn::py::function<
    "buffeting_force_psd(stations, spectrum, c_y, c_z, n, direction=(1.0, 0.0, 0.0))", ksn::py::buffeting_force_psd>(
    "Buffeting force cross-spectrum `S_FF = B_A S_vv B_A^T` of `BuffetingStation`s at `n`, as rows, the\n"
    "coherence on the separations across the mean wind `direction` (default along X).");
// Order matters, `b_a` first: for matrices larger than 1 x 1, exchanging the arguments in general
// gives a different product and need not raise an error.
KSN_PY_FUNCTION(force_cross_psd) = ksn::py::function<"force_cross_psd(b_a, s_vv)", ksn::py::force_cross_psd>(
    "`B_A S_vv B_A^T` of two square matrices of one order given as lists of rows; the entries are taken as\n"
    "given (a NaN one gives NaN).");
