// The hot laws carry nothing past their admissible strains (concrete past εcu1(θ) in compression,
// steel past εu(θ)), so a fire state can converge with such fibres dropped out; that state has
// crushed or ruptured them and is the member's failure, not an answer.
#include "fire_strain_limits.hpp"

#include "ksn/fiber/strain_limits.hpp"
#include "ksn/util/interrupt.hpp"

namespace ksn::fire::detail {

std::optional<FireError::StrainLimit> strain_beyond_limits(std::span<const PreparedFireBar> bars,
                                                           std::span<const FireBarState> states, double xi) {
  struct Where {
    std::int64_t bar = 0;
    bool steel = false;
    std::size_t fiber = 0;
  };
  fiber::FurthestBeyondLimits<Where> furthest;
  for (std::size_t k = 0; k < bars.size(); ++k) {
    poll_interrupt();
    const PreparedFireBar& p = bars[k];
    const FireBarState& s = states[k];
    const std::size_t nc = p.concrete_count();
    for (std::size_t j = 0; j < nc; ++j) {
      const auto [lo, hi] = admissible_strains(p, j);
      furthest.offer({p.bar, false, j}, s.fiber_strain[j] - p.fiber_eps_th[j], lo, hi);
    }
    for (std::size_t r = 0; r < p.rebar_laws.size(); ++r) {
      const auto [lo, hi] = admissible_strains(p, nc + r);
      furthest.offer({p.bar, true, r}, s.steel_strain[r] - p.rebar_eps_th[r], lo, hi);
    }
  }
  const auto& worst = furthest.worst();
  if (!worst) return std::nullopt;
  return FireError::StrainLimit{worst->where.bar, xi, worst->where.steel, worst->where.fiber, worst->strain,
                                worst->limit};
}

}  // namespace ksn::fire::detail
