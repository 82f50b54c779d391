// Keyword normalisation shared by every parser of keyword arguments.
#include "ksn/text/keyword.hpp"

namespace ksn::text {

// Folds keywords to one spelling by changing ASCII letters only, independent of locale, so other
// bytes pass through unchanged.
std::string ascii_lower(std::string_view word) {
  std::string out(word);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

std::string ascii_upper(std::string_view word) {
  std::string out(word);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

std::string squeeze_keyword(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  // Case is folded first, then separators are dropped: "Pre-Tension_A" and "pre tension a" both
  // become "pretensiona".
  for (char ch : ascii_lower(word)) {
    if (ch != ' ' && ch != '-' && ch != '_') out.push_back(ch);
  }
  return out;
}

}  // namespace ksn::text
