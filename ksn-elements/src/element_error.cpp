// Display text of the bar element error.
#include "ksn/elements/element_error.hpp"

namespace ksn::elements {

std::string ElementError::message() const {
  switch (kind) {
    case Kind::ZeroLength:
      return "bar has zero length";
  }
  return "bar has zero length";
}

}  // namespace ksn::elements
