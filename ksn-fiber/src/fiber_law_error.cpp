// Display texts of the fibre-law errors.
#include "ksn/fiber/fiber_law_error.hpp"

#include <type_traits>

#include "ksn/text/format.hpp"

namespace ksn::fiber {

namespace {

// The texts both law families share; false when `e` is not one of them.
template <class E>
bool shared_text(const E& e, std::string& out) {
  if constexpr (std::is_same_v<E, LawNonFinite>) {
    out = text::format("{} must be finite", e.name);
    return true;
  } else if constexpr (std::is_same_v<E, LawNonPositive>) {
    out = text::format("{} must be > 0", e.name);
    return true;
  } else if constexpr (std::is_same_v<E, LawStrainOrder>) {
    out = text::format("{} must not be below {}", e.upper, e.lower);
    return true;
  } else {
    return false;
  }
}

}  // namespace

std::string FiberLawError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        std::string out;
        if (shared_text(e, out)) return out;
        if constexpr (std::is_same_v<E, FckRange>) {
          return text::format("f_ck = {} Pa is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]", e.value);
        } else if constexpr (std::is_same_v<E, UltimateStrain>) {
          return "eps_u must exceed the yield strain f_y/E";
        } else if constexpr (std::is_same_v<E, HardeningRatio>) {
          return "hardening ratio k = f_t/f_y must be > 1";
        } else if constexpr (std::is_same_v<E, EpsUdAboveEpsUk>) {
          return "eps_ud must not exceed eps_uk (the inclined branch ends at eps_uk)";
        }
        return out;
      },
      value);
}

std::string HystereticLawError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        std::string out;
        if (shared_text(e, out)) return out;
        if constexpr (std::is_same_v<E, HardeningRatio>) {
          return "hardening ratio b = E_t/E must lie in [0, 1)";
        } else if constexpr (std::is_same_v<E, FckRange>) {
          return text::format("f_ck = {} is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]", e.value);
        } else if constexpr (std::is_same_v<E, StateMismatch>) {
          return "the supplied fibre state does not match the law (steel state vs concrete law or vice-versa)";
        }
        return out;
      },
      value);
}

}  // namespace ksn::fiber
