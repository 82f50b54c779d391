// Keyword folding shared by every engine parser.
#include "ksn/text/ascii.hpp"

namespace ksn::text {

std::string ascii_lower(std::string_view word) {
  std::string out(word);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace ksn::text
