// The integration scheme of a `scheme` / `alpha` argument pair.
#include "api/scheme.hpp"

#include "core/args.hpp"
#include "core/error.hpp"

namespace ksn::py {

analysis::NewmarkScheme newmark_scheme(std::string_view callable, const std::string& scheme, double alpha) {
  auto parsed = analysis::NewmarkScheme::from_keyword(scheme, alpha);
  if (parsed) return *parsed;
  if (parsed.error().alpha_out_of_range) {
    raise_value_error(outside_domain_text(callable, "alpha", OutsideDomain{HhtAlphaRange::text, alpha}));
  }
  raise_value_error(parsed.error().message());
}

}  // namespace ksn::py
