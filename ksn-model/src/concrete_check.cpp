// The domain check of a concrete law's numbers, made where a law enters (its constructor in the
// binding, the staged drivers), so that no formula sees a value it does not hold for.
#include <cmath>

#include "ksn/model/concrete.hpp"
#include "ksn/text/format.hpp"

namespace ksn::model {

// Tests the numbers of a concrete law against the range each must lie in and words the refusal.
// `check_concrete` walks a table of named values and returns the first failure as a
// `ConcreteError`, whose name, value and broken condition `message` joins into one sentence.
std::string ConcreteError::message() const {
  return text::format("concrete law: {} = {} is {}", field, value, domain);
}

std::expected<void, ConcreteError> check_concrete(const TimeDependentConcrete& c) {
  enum class Domain { Any, Positive, NonNegative, Percent, Ratio };
  struct Field {
    const char* name;
    double value;
    Domain domain;
  };
  // Table order decides which failure is reported when several fields are wrong. `Any` still
  // demands a finite value; `n` has it because zero or less selects a derived ratio.
  const Field fields[] = {
      {"fck", c.fck, Domain::Positive},     {"rh", c.rh, Domain::Percent},       {"h0", c.h0, Domain::Positive},
      {"rm", c.rm, Domain::Any},            {"ts", c.ts, Domain::NonNegative},   {"km", c.km, Domain::Positive},
      {"rho_s", c.rho_s, Domain::Ratio},    {"n", c.n, Domain::Any},             {"jb", c.jb, Domain::NonNegative},
      {"jp", c.jp, Domain::Any},            {"theta_max", c.theta_max, Domain::Any},
      {"tpa", c.tpa, Domain::NonNegative},  {"w", c.w, Domain::NonNegative},     {"c", c.c, Domain::NonNegative},
      {"ag", c.ag, Domain::NonNegative}};
  for (const Field& f : fields) {
    const double v = f.value;
    // This comes before the range tests because an infinite value would pass a test such as v > 0.
    if (!std::isfinite(v)) return std::unexpected(ConcreteError{f.name, v, "not finite"});
    switch (f.domain) {
      case Domain::Any: break;
      case Domain::Positive:
        if (!(v > 0.0)) return std::unexpected(ConcreteError{f.name, v, "not > 0"});
        break;
      case Domain::NonNegative:
        if (!(v >= 0.0)) return std::unexpected(ConcreteError{f.name, v, "not >= 0"});
        break;
      case Domain::Percent:
        // Both ends are allowed; at 100 the drying factor 1 - rh / 100 is exactly zero.
        if (!(v >= 0.0 && v <= 100.0)) {
          return std::unexpected(ConcreteError{f.name, v, "outside [0, 100] % (a relative humidity)"});
        }
        break;
      case Domain::Ratio:
        if (!(v >= 0.0 && v <= 1.0)) return std::unexpected(ConcreteError{f.name, v, "outside [0, 1]"});
        break;
    }
  }
  return {};
}

}  // namespace ksn::model
