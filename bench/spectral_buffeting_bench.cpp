// Spectral buffeting of a generated curved 3-D deck: the whole analysis, the shares of its
// per-frequency stages timed alone on the same sizes, and Eigen's products of the projection's
// shapes as the reference (target: projection within 3x those products); then a deck of twice
// the bars (target: within 4.5x the first run). Last, a straight 40-bar deck over all its
// modes beside the bare per-frequency products on the serial OpenBLAS (the modal force
// cross-spectrum Phi^T S_FF Phi and the response PSD of every DOF; target: the whole call,
// cross-spectra included, within 4x those products).
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_decks.hpp"
#include "clock.hpp"
#include "lapack_reference.hpp"
#include "ksn/analysis/modal.hpp"
#include "ksn/analysis/wind_loadcase.hpp"
#include "ksn/analysis/wind_spectral_response.hpp"
#include "ksn/elements/bar_frame.hpp"

// Measures one library call, `spectral_buffeting`, against hand-run pieces of the same work.
// `main` calls `run` for two arc decks and divides their times, then calls `all_modes` for the
// straight deck. Inside `run` each timed stage feeds the next: stations give points, points give
// velocity spectra, the projector turns those into modal force matrices, and the admittances turn
// these into response matrices. Timed loops write to the shared `sink` so that their work counts
// as used. Ratios are printed beside their targets and not enforced: a missed target still exits
// with 0.
extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
                       const double* beta, double* c, const int* ldc, std::size_t, std::size_t);

namespace {

using namespace ksn;
using bench::Clock;
using bench::seconds_since;

// `run` copies this many modes from the front of the modal result without checking its size, so
// even the smallest arc deck must yield at least 20.
constexpr std::size_t kModes = 20;
constexpr std::uint64_t kFrequencies = 400;

// A deck of `bars` 10 m bars on a plan arc of radius 400 m at 30 m, on piers every 10 bars.
model::Model deck(int bars) {
  std::vector<model::Vec3> positions;
  for (int i = 0; i <= bars; ++i) {
    // Arc length over radius: each bar turns the deck by 0.025 rad, so 60 bars span 1.5 rad and
    // 120 bars span 3 rad. The bars are chords, a fraction of a millimetre shorter than 10 m.
    const double angle = i * 10.0 / 400.0;
    positions.push_back({400.0 * std::sin(angle), 400.0 * (1.0 - std::cos(angle)), 30.0});
  }
  model::Model m = bench::deck_chain(positions, 6.0, 8.0, 3.0, 40.0);
  for (int i = 0; i <= bars; i += 10) {
    // Only the first pier holds the first direction, while the others leave it free. With 60 bars
    // this makes seven supports, at nodes 1, 11, up to 61.
    const std::array<bool, 6> held{i == 0, true, true, true, false, false};
    m.supports.push_back(model::Support{i + 1, held, {}, std::nullopt});
  }
  return m;
}

analysis::WindField wind() {
  analysis::WindField w{analysis::WindProfile{analysis::PowerProfile{30.0, 10.0, 0.16}}};
  // Not of unit length (about 1.02) and some 11 degrees off the Y axis; `stations_of` takes the
  // normalised vector from `unit_direction`.
  w.direction = {0.2, 1.0, 0.0};
  w.default_aero = analysis::AeroSection{20.0, {{-0.1, 0.12, -0.4, 0.02, 0.1, 5.0, 1.0},
                                                {0.1, 0.14, 0.6, 0.05, 0.2, 5.5, 1.2}}};
  return w;
}

analysis::TurbulenceField turbulence() {
  analysis::TurbulenceField f;
  f.i_u = {analysis::ConstantTurbulence{0.12}};
  f.i_w = {analysis::ConstantTurbulence{0.06}};
  f.length_scales = {{{150.0, 50.0, 30.0}, {50.0, 30.0, 20.0}, {60.0, 20.0, 20.0}}};
  f.spectrum = analysis::SpectrumModel::VonKarman;
  // `run` passes these two values again as the literals 10.0, 10.0 when it times the spectra
  // alone. Change them together, or the stages no longer match the whole call.
  f.c_y = 10.0;
  f.c_z = 10.0;
  f.grid = {0.01, 3.0, kFrequencies};
  return f;
}

// The stations of the deck as the analysis builds them (same frame, midpoint and projection).
std::vector<analysis::SpectralStation> stations_of(const model::Model& m, std::span<const analysis::ModalMode> modes,
                                                   const analysis::WindField& w,
                                                   const analysis::TurbulenceField& field) {
  // The results in this function are dereferenced without a test, so the caller must pass a valid
  // wind direction and bars that have a frame.
  const model::Vec3 dir = *w.unit_direction();
  std::vector<analysis::SpectralStation> out;
  for (const model::Bar& bar : m.bars) {
    // Node numbers start at 1, while positions in `nodes` and in the mode shapes start at 0: node
    // 7 is `nodes[6]`, and its six shape values are entries 36 to 41.
    const std::size_t i1 = static_cast<std::size_t>(bar.n1 - 1);
    const std::size_t i2 = static_cast<std::size_t>(bar.n2 - 1);
    const model::Vec3 p1 = m.nodes[i1].pos;
    const model::Vec3 p2 = m.nodes[i2].pos;
    const auto frame = *elements::BarFrame::make(p1, p2, 0.0);
    const auto wf = *analysis::wind_frame(frame.x, frame.y, frame.z, dir);
    const auto point = *analysis::wind_point_at(field, w.profile,
                                                {(p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5, (p1.z + p2.z) * 0.5});
    analysis::SpectralStation s{
        {}, {point, analysis::aero_coeffs_at(*w.default_aero, wf.alpha), w.default_aero->b_ref, w.rho}, frame.length,
        1.0, {}};
    for (const auto& mode : modes) {
      // Mean of the two end values of component k, where 0 to 2 are translations and 3 to 5
      // rotations: ends of 0.2 and 0.4 give 0.3.
      const auto mid = [&](std::size_t k) { return (mode.shape[6 * i1 + k] + mode.shape[6 * i2 + k]) * 0.5; };
      // One entry per mode, in the order drag, lift, rotation about the bar axis. The factor
      // `frame.length` turns a force per metre into its modal share for the whole bar: 10 m with a
      // midpoint drag displacement of 0.3 gives 3. The `phi` matrices below rely on this order.
      s.projection.push_back({frame.length * (wf.drag.x * mid(0) + wf.drag.y * mid(1) + wf.drag.z * mid(2)),
                              frame.length * (wf.lift.x * mid(0) + wf.lift.y * mid(1) + wf.lift.z * mid(2)),
                              frame.length * (frame.x.x * mid(3) + frame.x.y * mid(4) + frame.x.z * mid(5))});
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Volatile, so the compiler must carry out each write and cannot drop the timed work that leads to
// the stored value.
double volatile sink = 0.0;

// Returns the seconds of the `spectral_buffeting` call alone; the modal analysis runs before the
// clock starts. A failed call still returns its time, after printing the error. `detail` adds the
// stage timings.
double run(int bars, bool detail) {
  const model::Model m = deck(bars);
  const analysis::ModalResult all = *analysis::modal_analysis(m, {});
  const std::vector<analysis::ModalMode> modes(all.modes.begin(), all.modes.begin() + kModes);
  const analysis::TurbulenceField tf = turbulence();

  auto t0 = Clock::now();
  const auto result = analysis::spectral_buffeting(m, modes, tf, wind(), 0.01, 600.0, false);
  const double total = seconds_since(t0);
  if (!result) {
    std::printf("spectral_buffeting failed: %s\n", result.error().message().c_str());
    return total;
  }
  std::printf("deck of %d bars (%d stations), %zu modes, %llu frequencies: spectral_buffeting %.3f s\n", bars,
              bars, kModes, static_cast<unsigned long long>(kFrequencies), total);
  if (!detail) return total;

  const std::vector<analysis::SpectralStation> stations = stations_of(m, modes, wind(), tf);
  const std::vector<analysis::WindPoint> points =
      analysis::wind_point_turbulence_records(analysis::wind_point_spectral_records(stations));
  const std::vector<double> freqs = analysis::frequency_grid_values(tf.grid);
  const std::size_t n_dofs = 6 * m.nodes.size();

  t0 = Clock::now();
  // Kept for all frequencies, in the order of `freqs`, because the projection stage below is timed
  // over the same list.
  std::vector<analysis::ComponentCrossSpectra> spectra;
  for (double n : freqs) {
    spectra.push_back(*analysis::component_cross_spectra(points, tf.spectrum, 10.0, 10.0, n, wind().direction));
  }
  const double t_svv = seconds_since(t0);

  t0 = Clock::now();
  // The block depends on the station only; the outer loop repeats it once per frequency, which
  // makes 24,000 blocks for 60 stations and 400 frequencies.
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    for (const auto& s : stations) sink = sink + analysis::buffeting_force_block(s.station)[0][0];
  }
  const double t_blocks = seconds_since(t0);

  analysis::ModalForceProjector projector(stations, kModes);
  std::vector<Eigen::MatrixXd> s_q;
  t0 = Clock::now();
  for (const auto& s : spectra) s_q.push_back(projector.project(s));
  const double t_project = seconds_since(t0);

  const auto em = static_cast<Eigen::Index>(kModes);
  // Sized before the clock starts, so the admittance time holds no allocation of these matrices.
  std::vector<Eigen::MatrixXd> s_qq(freqs.size(), Eigen::MatrixXd(em, em));
  std::vector<analysis::Admittance> h(kModes);
  t0 = Clock::now();
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    for (std::size_t a = 0; a < kModes; ++a) {
      // The grid is in cycles per second and the admittance takes rad/s, hence the factor of two
      // pi. The 0.01 repeats the argument given to `spectral_buffeting` above.
      h[a] = analysis::modal_admittance(modes[a].omega, 0.01, freqs[k] * analysis::kTwoPi);
    }
    for (Eigen::Index b = 0; b < em; ++b) {
      for (Eigen::Index a = 0; a < em; ++a) {
        const auto& ha = h[static_cast<std::size_t>(a)];
        const auto& hb = h[static_cast<std::size_t>(b)];
        // Real part of conj(Ha) Hb; the imaginary part is dropped. For Ha = 2 - i and Hb = 1 - 3i
        // the factor is 3 + 2 = 5. On the diagonal it is the squared modulus of H.
        s_qq[k](a, b) = (ha.im * hb.im + ha.re * hb.re) * s_q[k](a, b);
      }
    }
  }
  const double t_admittance = seconds_since(t0);

  // The bench deck has no turned support frame.
  const std::vector<double> shapes = analysis::dof_major_shapes(modes, assembly::SupportFrames(n_dofs / 6), n_dofs);
  Eigen::MatrixXd c0 = Eigen::MatrixXd::Zero(em, em);
  analysis::ResponsePsdRows rows(shapes, kModes);
  std::vector<double> row(n_dofs);
  t0 = Clock::now();
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    c0 += s_qq[k];
    rows.evaluate(s_qq[k], row);
    sink = sink + row[0];
  }
  const double t_integrate = seconds_since(t0);

  // Reference: Eigen's products of the same shapes, K times.
  const auto order = static_cast<Eigen::Index>(3 * stations.size());
  const Eigen::MatrixXd b_a = *analysis::buffeting_force_matrix(analysis::wind_point_spectral_records(stations), 1.0);
  Eigen::MatrixXd phi(order, em);
  // Three rows per station, one column per mode: component 1 of station 2 lands in row 7. The rows
  // must line up with those of `b_a` for the product below.
  for (Eigen::Index s = 0; s < order / 3; ++s) {
    for (Eigen::Index mo = 0; mo < em; ++mo) {
      for (Eigen::Index f = 0; f < 3; ++f) {
        phi(3 * s + f, mo) = stations[static_cast<std::size_t>(s)].projection[static_cast<std::size_t>(mo)][f];
      }
    }
  }
  // One matrix at a single frequency serves all passes, since the time of a dense product follows
  // its size and not its values.
  const Eigen::MatrixXd s_vv =
      *analysis::cross_spectral_velocity_matrix(points, tf.spectrum, 10.0, 10.0, 0.3, wind().direction);
  t0 = Clock::now();
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    // Multiplying by `phi` first keeps the intermediate results only 20 columns wide. The last
    // line gives G^T S_vv G, which equals Phi^T B_A S_vv B_A^T Phi.
    const Eigen::MatrixXd g = b_a.transpose() * phi;
    const Eigen::MatrixXd hh = s_vv.transpose() * g;
    const Eigen::MatrixXd sq = hh.transpose() * g;
    sink = sink + sq(0, 0);
  }
  const double t_eigen = seconds_since(t0);

  // The shares are fractions of this sum, so they add up to 100 % even where the sum differs from
  // the time of the whole call.
  const double stages = t_svv + t_blocks + t_project + t_admittance + t_integrate;
  std::printf("  stage shares (timed alone): S_vv %.1f %%, B_A blocks %.1f %%, projection %.1f %%, admittance %.1f %%, "
              "integration %.1f %% (stages %.3f s of %.3f s)\n",
              100 * t_svv / stages, 100 * t_blocks / stages, 100 * t_project / stages, 100 * t_admittance / stages,
              100 * t_integrate / stages, stages, total);
  std::printf("  projection %.4f s vs Eigen B_A^T Phi, S_vv^T G, H^T G %.4f s: ratio %.2f (target <= 3)\n", t_project,
              t_eigen, t_project / t_eigen);
  return total;
}

// C = op(A) op(B) on the serial OpenBLAS, column-major.
void gemm(char ta, char tb, const Eigen::MatrixXd& a, const Eigen::MatrixXd& b, Eigen::MatrixXd& c) {
  const int m = static_cast<int>(c.rows()), n = static_cast<int>(c.cols());
  // The inner dimension is that of op(A): for 'T' it is the row count of `a`, so Phi^T X on 40
  // stations sums over 120 terms.
  const int k = static_cast<int>(ta == 'N' ? a.cols() : a.rows());
  const int lda = static_cast<int>(a.rows()), ldb = static_cast<int>(b.rows());
  const double one = 1.0, zero = 0.0;
  // With beta zero the old content of `c` is overwritten, so it needs no clearing between
  // frequencies. The two trailing ones are the hidden Fortran lengths of the character arguments.
  dgemm_(&ta, &tb, &m, &n, &k, &one, a.data(), &lda, b.data(), &ldb, &zero, c.data(), &m, 1, 1);
}

// A continuous steel deck at z = 10 m along X: `bars` bars of 5 m on bearings every 10 bars.
model::Model straight_steel_deck(int bars) {
  std::vector<model::Vec3> positions;
  for (int i = 0; i <= bars; ++i) positions.push_back({5.0 * i, 0.0, 10.0});
  model::Model m = bench::deck_chain(positions, 0.5, 0.5, 0.3, 3.0);
  // Replaces values that `deck_chain` set, and so needs at least one material in the model.
  m.materials[0].e = 2.1e11;
  m.materials[0].nu = 0.3;
  m.materials[0].rho = 7850.0;
  for (int i = 0; i <= bars; i += 10) {
    const std::array<bool, 6> held{i == 0, true, true, true, false, false};
    m.supports.push_back(model::Support{i + 1, held, {}, std::nullopt});
  }
  return m;
}

// Both sides are timed as the best of three, and the modes, stations and matrices are prepared
// outside the clocks.
void all_modes(int bars) {
  const model::Model m = straight_steel_deck(bars);
  const analysis::ModalResult modal = *analysis::modal_analysis(m, {});
  const std::vector<analysis::ModalMode>& modes = modal.modes;
  analysis::WindField w{analysis::WindProfile{analysis::PowerProfile{30.0, 10.0, 0.16}}};
  w.direction = {0.0, 1.0, 0.0};
  w.default_aero = analysis::AeroSection{2.0, {{0.0, 1.5, 0.0, 0.0, 0.0, 0.0, 0.0}}};
  analysis::TurbulenceField tf;
  tf.i_u = {analysis::ConstantTurbulence{0.1}};
  tf.i_w = {analysis::ConstantTurbulence{0.05}};
  tf.length_scales = {{{100.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {50.0, 0.0, 0.0}}};
  tf.spectrum = analysis::SpectrumModel::VonKarman;
  tf.c_y = 10.0;
  tf.c_z = 10.0;
  tf.grid = {0.01, 10.0, 200};

  // Declared outside the lambda because its frequency list is needed after the timing.
  analysis::WindSpectralResult result;
  const double t_call = bench::best_of(3, [&] {
    const auto t0 = Clock::now();
    result = *analysis::spectral_buffeting(m, modes, tf, w, 0.01, 600.0, false);
    return seconds_since(t0);
  });

  // The bound: per analysis frequency, X = S_FF Phi, S_Q = Phi^T X, Y = Shapes S_qq and the
  // row sums of Y o Shapes, on matrices of the call's sizes built beforehand.
  const std::vector<analysis::SpectralStation> stations = stations_of(m, modes, w, tf);
  const auto em = static_cast<Eigen::Index>(modes.size());
  const auto order = static_cast<Eigen::Index>(3 * stations.size());
  const auto dofs = static_cast<Eigen::Index>(6 * m.nodes.size());
  Eigen::MatrixXd phi(order, em);
  for (Eigen::Index s = 0; s < order / 3; ++s) {
    for (Eigen::Index mo = 0; mo < em; ++mo) {
      for (Eigen::Index f = 0; f < 3; ++f) {
        phi(3 * s + f, mo) = stations[static_cast<std::size_t>(s)].projection[static_cast<std::size_t>(mo)][f];
      }
    }
  }
  const std::vector<analysis::WindPoint> points =
      analysis::wind_point_turbulence_records(analysis::wind_point_spectral_records(stations));
  const Eigen::MatrixXd b_a = *analysis::buffeting_force_matrix(analysis::wind_point_spectral_records(stations), 0.3);
  const Eigen::MatrixXd s_ff =
      b_a * *analysis::cross_spectral_velocity_matrix(points, tf.spectrum, 10.0, 10.0, 0.3, wind().direction) *
      b_a.transpose();
  Eigen::MatrixXd shapes(dofs, em);
  for (Eigen::Index mo = 0; mo < em; ++mo) {
    for (Eigen::Index i = 0; i < dofs; ++i) shapes(i, mo) = modes[static_cast<std::size_t>(mo)].shape[i];
  }
  Eigen::MatrixXd x(order, em), s_q(em, em), y(dofs, em);
  Eigen::VectorXd psd(dofs);
  // The count comes from the analysis itself and not from the 200 of `tf.grid`, so that the bound
  // repeats its products as often as the call did.
  const std::size_t n_freq = result.frequencies.size();
  const double t_bound = bench::best_of(3, [&] {
    const auto t0 = Clock::now();
    for (std::size_t k = 0; k < n_freq; ++k) {
      gemm('N', 'N', s_ff, phi, x);
      gemm('T', 'N', phi, x, s_q);
      // S_Q is used here in place of S_qq: the admittance scaling is left out, so the bound holds
      // matrix products and row sums only.
      gemm('N', 'N', shapes, s_q, y);
      // Gives the diagonal of Shapes S Shapes^T without forming the full matrix. For a row (1, 2)
      // and S = [3 1; 1 4], the row of `y` is (5, 9) and the sum is 5 + 18 = 23.
      psd = (y.array() * shapes.array()).rowwise().sum();
      sink = sink + psd(0);
    }
    return seconds_since(t0);
  });
  std::printf("straight deck of %d bars, all %td modes, %zu analysis frequencies: spectral_buffeting %.3f s; "
              "per-frequency OpenBLAS products %.3f s: ratio %.2f (target <= 4)\n",
              bars, em, n_freq, t_call, t_bound, t_call / t_bound);
}

}  // namespace

int main() {
  const double t60 = run(60, true);
  const double t120 = run(120, false);
  // Work that grows with the square of the bar count would give 4 here, and linear work 2.
  std::printf("120-bar / 60-bar: %.2f (target <= 4.5)\n", t120 / t60);
  all_modes(40);
  return 0;
}
