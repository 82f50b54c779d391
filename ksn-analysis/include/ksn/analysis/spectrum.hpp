// Acceleration response spectra of the seismic analyses: a user table, the EN 1998-1 elastic
// and design spectra and the PS-92 normalised spectra, evaluated at a structural period.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ksn::analysis {

/// @brief A response spectrum. The record holds any values; whoever builds one from user input
/// runs `check_spectrum` (spectrum_check.hpp) first, and evaluation takes the record as given.
struct Spectrum {
  /// (period, acceleration) points in the given order, linearly interpolated, flat outside.
  struct Table {
    std::vector<std::pair<double, double>> points;
  };
  /// EN 1998-1 3.2.2.2 elastic spectrum Se(T).
  struct Ec8Elastic {
    double ag, s, tb, tc, td, eta;
  };
  /// EN 1998-1 3.2.2.5 design spectrum Sd(T), lower bound beta ag.
  struct Ec8Design {
    double ag, s, tb, tc, td, q, beta;
  };
  /// PS-92 normalised spectrum scaled by ag: design RD(T) or elastic RE(T).
  struct Ps92 {
    bool design;
    double ag, tb, tc, td, ra, rm, q;
  };

  std::variant<Table, Ec8Elastic, Ec8Design, Ps92> kind;
};

/// @brief The spectral acceleration at period t (s). Never fails: the analytical kinds read
/// a negative or NaN period as 0; non-finite parameters flow into the value.
double spectral_acceleration(const Spectrum& spectrum, double t);

/// @brief The PS-92 corner periods and amplitudes of a site class.
struct Ps92Site {
  double tb, tc, td, ra, rm;
};

/// @brief Site S0..S3 after trimming white space and ASCII upper-casing; none otherwise.
std::optional<Ps92Site> ps92_site_parameters(std::string_view site);

}  // namespace ksn::analysis
