// The integration scheme of a `scheme` / `alpha` argument pair.
#include "api/scheme.hpp"

#include "core/error.hpp"

namespace ksn::py {

analysis::NewmarkScheme newmark_scheme(const std::string& scheme, double alpha) {
  auto parsed = analysis::NewmarkScheme::from_keyword(scheme, alpha);
  if (!parsed) raise_value_error(parsed.error().message());
  return *parsed;
}

}  // namespace ksn::py
