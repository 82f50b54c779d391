// Payload of the Python `TendonLosses` class: the loss-chain inputs of one tendon.
#pragma once

#include <optional>
#include <string>

#include "core/declare.hpp"
#include "core/instance.hpp"
#include "ksn/model/prestress.hpp"

namespace ksn::py {

/// What a Python `TendonLosses` holds; never changed once the instance exists.
struct PyTendonLosses {
  model::TendonLosses record;
};

/// The loss inputs of the keyword arguments, absent ones at their no-loss defaults and no
/// pretension; the relaxation word is parsed first (ValueError of `parse_relaxation_class`),
/// then an input the chain would drop is refused as ValueError naming it: a length given but
/// not positive, a number it reads that is not finite, a relaxation class without fpk > 0, ep
/// or a relaxation class without ap > 0, sigma_pi above fpk.
model::TendonLosses losses_from_arguments(Omittable<double> p0, Omittable<double> mu, Omittable<double> alpha,
                                          Omittable<double> k, Omittable<double> s, Omittable<double> delta,
                                          Omittable<double> ep, Omittable<double> ap,
                                          const std::optional<std::string>& relaxation, Omittable<double> sigma_pi,
                                          Omittable<double> fpk, Omittable<bool> bonded, std::optional<double> length);

/// The units of the loss inputs, shared by the docstrings of `TendonLosses` and
/// `Timeline.prestress_losses`.
#define LOSS_UNITS_DOC                                                                                       \
  "Units: one consistent set. `p0` in the model's force unit and `ap` in an area unit such that P0/ap,\n"   \
  "`ep`, `sigma_pi` and `fpk` share one stress unit (N and mm² with MPa; or N and m² with Pa); the\n"     \
  "creep term reads the concrete strain in the model's own units, so it needs no further care. `s`,\n"   \
  "`delta` and `length` in the model's length unit, `k` per that unit, `mu` per rad, `alpha` in rad. A\n" \
  "relaxation class needs `fpk` > 0 and `ap` > 0, `ep` needs `ap` > 0, and sigma_pi/fpk above 1 is\n"     \
  "refused (a unit mix), as is a number the chain reads that is not finite and a negative `mu` or `k`\n"   \
  "(friction that would add force): the numbers are stored as given and the run that tensions the\n"      \
  "tendon refuses them, naming the bar and the input; a NaN `p0` is refused where it is given."

/// How the set-back is computed, for the same docstrings.
#define SETBACK_DOC                                                                                          \
  "Set-back: the friction profile is P0·exp(−β·x) with β = k + mu·|alpha|/s (the deviation taken as\n"      \
  "spread evenly from the anchor to s; β = k at s = 0); p = β·P0/ap, λ = sqrt(ep·delta/p) and the loss\n"   \
  "is 2p(λ − s)·ap for s < λ, 0 beyond, however the tendon is cut into bars. Only when the tendon's own\n"  \
  "`length` L is given and shorter than λ does the slip reach the dead end: loss (p·L + ep·delta/L −\n"    \
  "2p·s)·ap. Without `length` the tendon is taken as longer than λ (a draw-in without friction then\n"     \
  "needs `length`). A set-back larger than the force friction leaves is refused at tensioning."


}  // namespace ksn::py

KSN_PY_PAYLOAD(ksn::py::PyTendonLosses, TendonLosses)
